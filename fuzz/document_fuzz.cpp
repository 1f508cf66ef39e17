// Fuzz target: ruvaconf's document.  Any text is read as JSON and checked
// against a host with the default configuration; a document that passes
// asks for a configuration whose own document, checked against a host that
// has that configuration, passes again and changes nothing (what show
// writes, apply takes without a change).
//
// Input: the document's text.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/discovery.h"
#include "fleet/config_diff.h"
#include "fleet/document_check.h"
#include "fleet/document_show.h"
#include "fleet/host_config.h"
#include "fleet/json_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

const char *const host_dirs[] = {"etc/conf/pack.d/q7a8", nullptr};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_host_init(host_dirs);
    static bool labels = false;
    if (!labels) {
        fuzz_put("/etc/ttydefs", "9600:9600 hupcl:9600 sane::19200\n19200:19200:19200::9600\n2400NP:2400::2400NP\n");
        labels = true;
    }
    nlohmann::ordered_json document;
    std::string why;
    if (!json_read(std::string_view(reinterpret_cast<const char *>(data), size), &document, &why)) {
        FUZZ_CHECK(!why.empty(), "a refused text without a reason");
        return 0;
    }
    FleetConfig host, target;
    bool driver = false;
    fleet_load_host(&host, &driver);
    std::vector<std::string> faults;
    if (!fleet_check_document(document, host, driver, &target, &faults)) {
        FUZZ_CHECK(!faults.empty(), "a refused document without a fault");
        return 0;
    }
    fleet_diff(host, target);
    // The target's own document against a host that has the target.
    nlohmann::ordered_json shown = fleet_document(target);
    std::string text = fleet_document_text(shown);
    nlohmann::ordered_json again;
    FUZZ_CHECK(json_read(text, &again, &why), "the shown document does not read back: %s", why.c_str());
    FleetConfig second;
    bool valid = fleet_check_document(again, target, driver, &second, &faults);
    FUZZ_CHECK(valid, "the shown document is refused: %s\n%s", faults.empty() ? "" : faults[0].c_str(), text.c_str());
    FUZZ_CHECK(fleet_diff(target, second).lines.empty(), "the shown document changes something:\n%s", text.c_str());
    return 0;
}
