/* edited by hand */
#define MaxCard 4
#define MaxPort		32
#define ON		1
#define OFF		0
#define Q7A8_BOARD		1
#define Q7A4_BOARD		2
#define QJ7A4K_BOARD		6
#define Q7A8PCI_BOARD		7
#define Q7A4PCI_BOARD		8
#define QN7A2_BOARD		9
#define QN7A4V_BOARD		13
#define QN7A8V_BOARD		14
#define QN7C2V_BOARD		15
#define QN7C4V_BOARD		16
#define QN7A4KV_BOARD		17
#define QN7E8V_BOARD		18
#define QN7A2VL_BOARD		19
#define QN7A2V_BOARD		20
/* The reader takes the first line holding "unsigned short", so this one must stay above the
   struct, whose members hold the same words. */
unsigned short	q7a8_baseAddr[MaxCard] = {0x180, 0xe000, 0x0, 0x2A0};
/* The blank after 11 is taken as the separator and the comma then stops the scan, so only 5 and 11
   are read and boards 2 and 3 keep their earlier values. */
int		q7a8_irq[MaxCard] = { 5,11 , 0,2 };
char		q7a8_RTSCTSflow[MaxPort] = {
			ON, OFF, ON, OFF, OFF, OFF, OFF, ON
			OFF, OFF, OFF, OFF, OFF, OFF, OFF, OFF
			ON, ON, ON, ON, ON, ON, ON, ON
			OFF, OFF, OFF, OFF, OFF, OFF, OFF, OFF
};
typedef struct q7a8_pci_devinfo {
	unsigned short BusNum;
	unsigned short DevNum;
}Q7A8_PCI_DevInfo;
/* The first two braces must touch, because the reader searches for "{{". */
Q7A8_PCI_DevInfo q7a8_PciInfo[MaxCard] = {{0,0},{0,14},{0,0},{0,0}};
unsigned short	q7a8_boardType[MaxCard]={1,7,0,2};
unsigned char	q7a8_HighBaudrate[MaxCard]={1,0,1,1};
unsigned char		q7a8_RxFifo[MaxPort] = {
			3, 2, 1, 0, 3, 3, 3, 3
			3, 2, 1, 0, 3, 3, 3, 3
			3, 2, 1, 0, 3, 3, 3, 3
			3, 2, 1, 0, 3, 3, 3, 3
};
/* Rows are read by position, so the four must directly follow this header. */
unsigned char		q7a8_TxFifo[MaxPort] = {
			16, 8, 1, 16, 4, 16, 16, 16
			16, 8, 1, 16, 4, 16, 16, 16
			16, 8, 1, 16, 4, 16, 16, 16
			16, 8, 1, 16, 4, 16, 16, 16
};
