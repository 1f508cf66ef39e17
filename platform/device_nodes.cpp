// Parsing of the simulated host's nodes: the text of a node file and the
// target of a node link (the forms platform/device_wire.h describes).
#include "platform/device_wire.h"

#include <cstdio>
#include <cstring>

// Parses the text of a node file.
int device_parse_node(const char *text, int length, int &major, int &minor)
{
    char buf[64];
    if (length <= 0 || length >= static_cast<int>(sizeof buf))
        return -1;
    memcpy(buf, text, static_cast<size_t>(length));
    buf[length] = '\0';
    char magic[16], type[4];
    int ma, mi, used = 0;
    if (sscanf(buf, "%15s %3s %d %d%n", magic, type, &ma, &mi, &used) != 4)
        return -1;
    if (strcmp(magic, DEVICE_NODE_MAGIC) != 0 || strcmp(type, "c") != 0)
        return -1;
    if (ma < 0 || ma > 4095 || mi < 0 || mi > 255)
        return -1;
    for (int i = used; i < length; i++)
        if (buf[i] != '\n' && buf[i] != ' ')
            return -1;
    major = ma;
    minor = mi;
    return 0;
}

// Parses the target of a node link.
int device_parse_node_link(const char *target, int &major, int &minor)
{
    const char *p = target;
    int ups = 0;
    while (strncmp(p, "../", 3) == 0) {
        p += 3;
        ups++;
    }
    static const char dir[] = ".ruvahost/dev/";
    if (ups == 0 || strncmp(p, dir, sizeof dir - 1) != 0)
        return -1;
    p += sizeof dir - 1;
    int values[2];
    for (int k = 0; k < 2; k++) {
        int v = 0, digits = 0;
        while (*p >= '0' && *p <= '9' && digits < 5) {
            v = v * 10 + (*p++ - '0');
            digits++;
        }
        if (digits == 0 || *p != (k == 0 ? '/' : '\0'))
            return -1;
        p++;
        values[k] = v;
    }
    if (values[0] > 4095 || values[1] > 255)
        return -1;
    major = values[0];
    minor = values[1];
    return 0;
}
