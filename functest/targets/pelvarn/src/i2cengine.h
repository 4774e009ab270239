// The I2C master on two pins: the interface record and the bus engine (conditions, bits, bytes,
// the pin modes, optimize and multi-scan recording).
#pragma once

#include "frame.h"

namespace pelvarn {

// Run-time sample kinds of the I2C plan, and its pin order. kNoSample is the acknowledge clock of
// the START byte: clocked like an acknowledge, but no device answers a START byte, so a recorded
// plan takes no sample there (else every transfer would read as not acknowledged).
enum I2cSample { kAckSample = 0, kDataSample = 1, kNoSample = 2 };
enum I2cPin { kSclPin = 0, kSdaPin = 1 };

struct I2cInterface : InterfaceBase {
    int32_t startProcedureMode = 0;
    std::string sdaPin;
    int32_t sdaMode = 0;
    int32_t sdaState = -1;
    std::string sclPin;
    int32_t sclMode = 0;
    int32_t sclState = -1;
    int32_t bitMode = 1;
    int32_t repeatedStartMode = 1;
    int32_t deviceAddressMode = 7;
    uint16_t deviceAddress = 0;
    int32_t registerAddressMode = 8;
    uint32_t firstRegisterAddress = 0;
    int32_t optimizeMode = 1;
    std::vector<uint16_t> discoveredSlaves;
    // Bus checks: while set, a START and a STOP read both released lines back and a line that
    // stays low is a bus error (ClearBus clears it for the START it sends to a stuck bus).
    bool checkBus = true;
    // Recorded ways: the steps whose capture must show both lines high.
    std::vector<uint32_t> lineChecks;
    // Recorded ways: the steps that raise SCL for a read bit. Each read bit is seen in two captures:
    // this step's (SCL still low, SDA already the bit) and the next one's, the sample (SCL high).
    std::vector<uint32_t> bitChecks;
};

RegistryBase &i2cRegistry();

int sendStart(I2cInterface &d, bool repeated);
int sendStop(I2cInterface &d);
int writeBit(I2cInterface &d, int bit);
int readBit(I2cInterface &d, int *value, I2cSample kind);
// The byte and its acknowledge clock; the clock is sampled as kAckSample unless told otherwise.
int writeByte(I2cInterface &d, uint8_t byte, uint8_t *ack, I2cSample ackKind = kAckSample);
int readByte(I2cInterface &d, uint8_t *byte, int answer);
int recordI2cStep(I2cInterface &d, uint32_t mask);
// The bus error of a line that does not go high when released: code 2 with its message.
int busError(I2cInterface &d, const char *line, const char *where);
// The two captures of a read bit: SCL low with the bit set up, then SCL high with the same bit. A
// capture that does not show SCL so, or a bit that differs between them, is no answer of the bus
// (a TDO lost for a scan reads every cell alike): the chain's error, else a bus error (code 2).
int checkReadBit(I2cInterface &d, int sclBefore, int sdaBefore, int sclAt, int sdaAt);
int executeI2cSteps(I2cInterface &d, uint8_t *buffer, uint8_t *ack, bool discovery);

} // namespace pelvarn
