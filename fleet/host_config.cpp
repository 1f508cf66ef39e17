// Reading a host's configuration for ruvaconf, and the names a document
// gives models and labels.
#include "fleet/host_config.h"

#include <strings.h>

#include <cstring>

#include "config/discovery.h"
#include "config/tunables.h"

// Reads the labels, the configuration, the login settings and the PCI boards.
void fleet_load_host(FleetConfig *host, bool *driver_found)
{
    read_getty_labels();
    set_config_defaults();
    read_driver_config();
    set_default_port_getty();
    read_port_getty();
    pci_reply = PciInfoReply{};
    *driver_found = query_pci_info() >= 0;
    host->boards = BoardConfig;
    memcpy(host->getty, port_getty, sizeof host->getty);
}

// Puts the configuration into BoardConfig and port_getty.
void fleet_put_records(const FleetConfig &config)
{
    BoardConfig = config.boards;
    memcpy(port_getty, config.getty, sizeof port_getty);
}

// Matches the PCI boards with the driver's.
void fleet_match_pci(FleetConfig *config, int32_t found[MAX_BOARDS])
{
    fleet_put_records(*config);
    for (int b = 0; b < MAX_BOARDS; b++)
        model_pos[b] = static_cast<uint8_t>(type_to_pos(BoardConfig.boardType[b]));
    match_pci_boards();
    for (int b = 0; b < MAX_BOARDS; b++) {
        found[b] = pci_match[b];
        // A board the driver does not report at the moment keeps its known
        // address.
        if (is_pci_model(model_pos[b]) && pci_match[b] < 0) {
            BoardConfig.baseAddr[b] = config->boards.baseAddr[b];
            BoardConfig.irq[b] = config->boards.irq[b];
        }
    }
    config->boards = BoardConfig;
}

// The list text of a position without its padding.
std::string model_name(int position)
{
    if (position < 0 || position >= MODEL_COUNT)
        return "";
    std::string text = board_models[position].text;
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Finds a model by its name.
int model_by_name(const std::string &name)
{
    for (int pos = 0; pos < MODEL_COUNT; pos++) {
        std::string known = model_name(pos);
        if (known.size() == name.size() && strcasecmp(known.c_str(), name.c_str()) == 0)
            return pos;
    }
    return -1;
}
