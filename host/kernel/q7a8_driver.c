/*
 * The q7a8 driver object (Driver.o) of the simulated host.
 *
 * Linked into the kernel image by idbuild together with the package's
 * compiled space.c, it refers to every tunable the driver needs, so a
 * space.c that lacks one fails the link.  When the kernel image runs it
 * prints the tunables as the compiler laid them out; the driver stand-in
 * takes its configuration from that.
 */
#include <stdio.h>

struct q7a8_pci_devinfo {
    unsigned short BusNum;
    unsigned short DevNum;
};

extern unsigned short q7a8_baseAddr[4];
extern int q7a8_irq[4];
extern unsigned char q7a8_RTSCTSflow[32];
extern struct q7a8_pci_devinfo q7a8_PciInfo[4];
extern unsigned short q7a8_boardType[4];
extern unsigned char q7a8_HighBaudrate[4];
extern unsigned char q7a8_RxFifo[32];
extern unsigned char q7a8_TxFifo[32];

void q7a8_info(FILE *out);

/* Prints n bytes of an array of small values. */
static void print_bytes(FILE *out, const char *name, const unsigned char *v, int n)
{
    int i;
    fputs(name, out);
    for (i = 0; i < n; i++)
        fprintf(out, " %u", (unsigned)v[i]);
    fputc('\n', out);
}

/* Prints the driver's tunables, one line each. */
void q7a8_info(FILE *out)
{
    int i;
    fputs("q7a8_baseAddr", out);
    for (i = 0; i < 4; i++)
        fprintf(out, " %u", (unsigned)q7a8_baseAddr[i]);
    fputs("\nq7a8_irq", out);
    for (i = 0; i < 4; i++)
        fprintf(out, " %d", q7a8_irq[i]);
    fputc('\n', out);
    print_bytes(out, "q7a8_RTSCTSflow", q7a8_RTSCTSflow, 32);
    fputs("q7a8_PciInfo", out);
    for (i = 0; i < 4; i++)
        fprintf(out, " %u %u", (unsigned)q7a8_PciInfo[i].BusNum, (unsigned)q7a8_PciInfo[i].DevNum);
    fputs("\nq7a8_boardType", out);
    for (i = 0; i < 4; i++)
        fprintf(out, " %u", (unsigned)q7a8_boardType[i]);
    fputc('\n', out);
    print_bytes(out, "q7a8_HighBaudrate", q7a8_HighBaudrate, 4);
    print_bytes(out, "q7a8_RxFifo", q7a8_RxFifo, 32);
    print_bytes(out, "q7a8_TxFifo", q7a8_TxFifo, 32);
}
