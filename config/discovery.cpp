// Board discovery: the PCI reply of the driver's control device, its
// assignment to the configured boards and the PCI board selection popup.
// Board numbers are 0 to 3 here, reply entries 0 to count - 1, popup rows
// 0 to candidates - 1.
#include "config/discovery.h"

#include <fcntl.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/device.h"
#include "platform/host.h"
#include "screen/cells.h"
#include "screen/msgbox.h"
#include "system/flags.h"
#include "system/workbuf.h"

PciInfoReply pci_reply;
uint8_t ctrl_device_ok;
uint8_t pci_used[PCI_REPLY_BOARDS];
int32_t pci_unassigned;
int32_t pci_match[MAX_BOARDS] = {-1, -1, -1, -1};
uint8_t board_is_pci[MAX_BOARDS];
SelectList pci_select_list = {1, -1, 6, 0, nullptr, 0, nullptr, {}, nullptr};
FormGrid *pci_choice_grid;

namespace {

// Per reply entry its row in the popup, -1 when not listed.
int32_t pci_row_map[PCI_REPLY_BOARDS];
// Rows of the popup.
int32_t pci_candidates;

}  // namespace

// Width of a popup row's cell.
constexpr int PCI_CELL_WIDTH = 39;
// Room for the " Cannot Find Any %s Boards !!!" label, the longest type name
// included.
constexpr int PCI_LABEL_SIZE = 64;
// The last screen row a popup may use (the title bar lies below it).
constexpr int PCI_LIST_BOTTOM = SCREEN_ROWS - 2;

namespace {

const char *const pci_row_labels[PCI_REPLY_BOARDS] = {"1", "2", "3", "4", "5", "6", "7", "8"};

// Reads an unsigned little-endian value of size bytes.
uint32_t get_le(const uint8_t *p, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

}  // namespace

// Decodes the reply record at its byte offsets.
void pci_reply_decode(const uint8_t *raw, PciInfoReply *reply)
{
    using R = PciReplyRecord;
    constexpr int half = sizeof(uint16_t), word = sizeof(uint32_t);
    uint32_t count = get_le(raw + offsetof(R, count), half);
    reply->count = static_cast<uint16_t>(count > PCI_REPLY_BOARDS ? PCI_REPLY_BOARDS : count);
    for (int j = 0; j < PCI_REPLY_BOARDS; j++) {
        const uint8_t *place = raw + offsetof(R, place) + sizeof(PciPlaceRecord) * static_cast<size_t>(j);
        reply->place[j].BusNum = static_cast<uint16_t>(get_le(place + offsetof(PciPlaceRecord, bus), half));
        reply->place[j].DevNum = static_cast<uint16_t>(get_le(place + offsetof(PciPlaceRecord, device), half));
        reply->type[j] = static_cast<uint16_t>(get_le(raw + offsetof(R, type) + half * j, half));
        reply->irq[j] = static_cast<uint16_t>(get_le(raw + offsetof(R, irq) + half * j, half));
        reply->io[j] = get_le(raw + offsetof(R, io) + word * j, word);
    }
}

// Asks the control device for the PCI boards the driver found, quietly.
int query_pci_info()
{
    std::string path = host_path("/dev/q7a8");
    int fd = device_open(path.c_str(), O_RDWR);
    if (fd < 0) {
        ctrl_device_ok = 0;
        return -1;
    }
    ctrl_device_ok = 1;
    uint8_t raw[PCI_REPLY_SIZE] = {};
    // Only a full answer replaces the last reply.
    int result = 1;
    if (device_request(fd, REQ_PCI_INFO, PCI_REQUEST_TIMEOUT, PCI_REPLY_SIZE, raw) >= 0)
        pci_reply_decode(raw, &pci_reply);
    else
        result = 0;
    device_close(fd);
    return result;
}

// Asks the control device for the PCI boards the driver found.
int read_pci_info()
{
    query_pci_info();
    if (!ctrl_device_ok && installer_mode == 0) {
        msgbox_open(55, 5);
        msgbox_add_line("Open /dev/q7a8 failure!");
        msgbox_add_line("Press any key to continue.");
        get_key();
        msgbox_close();
        return -1;
    }
    return 1;
}

namespace {

// Number of reply entries that may be read.
int reply_count()
{
    return pci_reply.count > PCI_REPLY_BOARDS ? PCI_REPLY_BOARDS : pci_reply.count;
}

}  // namespace

// Assigns the reply entries to the boards, each board the first free entry
// of its bus, device and type.
void match_pci_boards()
{
    int count = reply_count();
    pci_unassigned = count;
    memset(pci_used, 0, sizeof pci_used);
    for (int i = 0; i < MAX_BOARDS; i++) {
        board_is_pci[i] = 0;
        pci_match[i] = -1;
        int pos = model_pos[i];
        if (is_pci_model(pos)) {
            board_is_pci[i] = 1;
            int type = pos_to_type(pos);
            for (int j = 0; j < count && pci_unassigned > 0; j++) {
                if (pci_used[j] || pci_reply.place[j].BusNum != BoardConfig.PciInfo[i].BusNum ||
                    pci_reply.place[j].DevNum != BoardConfig.PciInfo[i].DevNum || pci_reply.type[j] != type)
                    continue;
                pci_match[i] = j;
                pci_used[j] = 1;
                pci_unassigned--;
                BoardConfig.baseAddr[i] = static_cast<uint16_t>(pci_reply.io[j] & 0xFFFF);
                BoardConfig.irq[i] = pci_reply.irq[j];
                break;
            }
        }
        if (pci_match[i] < 0) {
            if (!board_is_pci[i])
                BoardConfig.PciInfo[i] = {0, 0};
            else
                BoardConfig.baseAddr[i] = 0;
        }
    }
}

namespace {

// Moves the popup up when it would run past the last row it may use: the
// list takes its top frame, title and separator, two rows per row, and the
// hint with its separator, the last row being the bottom frame.
void fit_pci_list()
{
    int height = 0;
    if (pci_select_list.title)
        height += 3;
    height += 2 * pci_select_list.count;
    for (int h = 0; h < LIST_HINTS && pci_select_list.hints[h]; h++)
        height += (h == 0) ? 2 : 1;
    int top = PCI_LIST_BOTTOM + 1 - height;
    if (pci_select_list.top > top)
        pci_select_list.top = top < 0 ? 0 : top;
}

}  // namespace

// Fills pci_select_list for the current cell of the board type column.
int prepare_pci_list()
{
    if (!pci_choice_grid)
        return -1;
    GridColumn &types = pci_choice_grid->columns[BASIC_TYPE_COLUMN];
    int r = types.current_cell;
    if (r < 0 || r >= MAX_BOARDS)
        return -1;
    int type = pos_to_type(types.choice[r]);
    uint32_t mark = work_mark();
    int room = pci_unassigned > 1 ? pci_unassigned : 1;
    ListRow *rows =
        static_cast<ListRow *>(work_alloc_aligned(room * static_cast<int32_t>(sizeof(ListRow)), alignof(ListRow)));
    if (!rows) {
        work_release(mark);
        return -1;
    }
    int count = reply_count();
    pci_candidates = 0;
    for (int j = 0; j < count; j++) {
        if (!pci_used[j] && pci_reply.type[j] == type)
            pci_candidates++;
    }
    pci_select_list.separators = 1;
    pci_select_list.left = -1;
    pci_select_list.current = 0;
    pci_select_list.rows = rows;
    for (const char *&hint : pci_select_list.hints)
        hint = nullptr;
    if (pci_unassigned == 0 || pci_candidates == 0) {
        if (type == BoardConfig.boardType[r]) {
            work_release(mark);
            return -1;
        }
        char *label = static_cast<char *>(work_alloc(PCI_LABEL_SIZE));
        if (!label) {
            work_release(mark);
            return -1;
        }
        snprintf(label, PCI_LABEL_SIZE, " Cannot Find Any %s Boards !!!", board_type_names[type]);
        pci_select_list.top = 10;
        pci_select_list.count = 1;
        pci_select_list.title = nullptr;
        rows[0].flags = LIST_DISPLAY;
        rows[0].label = label;
        rows[0].cells = 0;
        for (int32_t &row : pci_row_map)
            row = -1;
        return static_cast<int>(mark);
    }
    pci_select_list.top = 6;
    pci_select_list.count = pci_candidates;
    pci_select_list.title = "PCI Boards Selecting";
    pci_select_list.hints[0] = "Enter : Select     Esc: Exit";
    int k = 0;
    for (int j = 0; j < PCI_REPLY_BOARDS; j++) {
        pci_row_map[j] = -1;
        if (j >= count || pci_used[j] || pci_reply.type[j] != type)
            continue;
        if (!list_row_build(rows[k], LIST_ENDS, pci_row_labels[k], 1, PCI_CELL_WIDTH, 1, work_alloc)) {
            work_release(mark);
            return -1;
        }
        pci_row_map[j] = k;
        k++;
    }
    fit_pci_list();
    return static_cast<int>(mark);
}

// Writes each listed entry's address, bus and device into its row.
void fill_pci_list()
{
    if (pci_unassigned == 0)
        return;
    for (int j = 0; j < PCI_REPLY_BOARDS; j++) {
        int k = pci_row_map[j];
        if (k < 0)
            continue;
        char text[80];
        snprintf(text, sizeof text, " I/O Addr=%8X, BusNo=%d, DevNo=%d", static_cast<unsigned>(pci_reply.io[j]),
                 pci_reply.place[j].BusNum, pci_reply.place[j].DevNum);
        put_cell_text(pci_select_list.rows[k].value[0], PCI_CELL_WIDTH, text);
        pci_select_list.rows[k].choice[0] = 0;
    }
    list_draw_values(&pci_select_list);
}

namespace {

// Puts the model the board had before back into its type cell.
void undo_pci_choice(int r)
{
    GridColumn &types = pci_choice_grid->columns[BASIC_TYPE_COLUMN];
    GridColumn &addresses = pci_choice_grid->columns[BASIC_ADDRESS_COLUMN];
    if (model_pos[r] != 0) {
        types.choice[r] = model_pos[r];
        addresses.choice[r] = BoardConfig.baseAddr[r];
    } else {
        types.choice[r] = 0;
        addresses.choice[r] = 0;
    }
}

}  // namespace

// The PCI selection for the board whose model was just chosen.
int choose_pci_board()
{
    if (!pci_choice_grid)
        return 1;
    GridColumn &types = pci_choice_grid->columns[BASIC_TYPE_COLUMN];
    int r = types.current_cell;
    if (r < 0 || r >= MAX_BOARDS)
        return 1;
    int p = types.choice[r];
    if (p < 0 || p >= MODEL_COUNT || !is_pci_type(pos_to_type(p)))
        return 1;
    if (installer_mode == 1 && ctrl_device_ok == 0) {
        types.choice[r] = 0;
        return -1;
    }
    int mark = prepare_pci_list();
    if (mark < 0)
        return 1;
    grid_draw_values(pci_choice_grid);
    list_open(&pci_select_list);
    fill_pci_list();
    if (pci_unassigned == 0 || pci_candidates == 0) {
        get_key();
        work_release(static_cast<uint32_t>(mark));
        list_close();
        undo_pci_choice(r);
        return 1;
    }
    for (;;) {
        KeyCode key = list_run();
        if (key == KEY_SPACE || key == KEY_ACCEPT) {
            int row = pci_select_list.current;
            for (int j = 0; j < PCI_REPLY_BOARDS; j++) {
                if (pci_row_map[j] == row) {
                    model_pos[r] = static_cast<uint8_t>(p);
                    BoardConfig.PciInfo[r] = pci_reply.place[j];
                    break;
                }
            }
            break;
        }
        if (key == KEY_EXIT) {
            undo_pci_choice(r);
            break;
        }
    }
    work_release(static_cast<uint32_t>(mark));
    list_close();
    return 1;
}
