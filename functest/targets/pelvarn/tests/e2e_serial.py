#!/usr/bin/env python3
"""A test script's use of the serial extensions, as the run time's scripting does it: the project of
the simulated board data/serial.board is written by the GEN/VDF writer, opened through libvexa_64.so
with the board as controller; through libpelvarn_64.so the I2C EEPROM at 0x50 is written and read
back, and the SPI flash F0 tells its ID and has a page programmed and read back.

Usage: e2e_serial.py LIBDIR BOARDFILE WORKDIR
Exit 0 when the bytes read back are the bytes written, 1 on a wrong read-back, 2 when a call fails.
"""
import ctypes
import os
import sys


class PartData(ctypes.Structure):
    _fields_ = [("excludeTrst", ctypes.c_int), ("partName", ctypes.c_char_p), ("boardName", ctypes.c_char_p),
                ("instruction", ctypes.c_char_p), ("bsdlFile", ctypes.c_char_p), ("bsdlOption", ctypes.c_char_p)]


class ChainData(ctypes.Structure):
    _fields_ = [("partCount", ctypes.c_int), ("parts", ctypes.POINTER(ctypes.POINTER(PartData))),
                ("tapNumber", ctypes.c_int)]


class ProjectData(ctypes.Structure):
    _fields_ = [("designName", ctypes.c_char_p), ("genFileName", ctypes.c_char_p), ("vdfFileName", ctypes.c_char_p),
                ("chainCount", ctypes.c_int), ("chains", ctypes.POINTER(ctypes.POINTER(ChainData))),
                ("usePortNames", ctypes.c_int)]


def fail(what):
    print("e2e_serial: " + what, file=sys.stderr)
    sys.exit(2)


def write_project(libdir, shared, workdir):
    mordik = ctypes.CDLL(os.path.join(libdir, "libmordik_64.so"))
    parts = []
    chains = []
    for tap, (name, bsdl) in enumerate([("U1", "STM32L431_433_443_LQFP64.bsdl"), ("U2", "STM32U575_U585_LQFP64.bsd")],
                                       start=1):
        part = PartData(0, name.encode(), b"B1", None, os.path.join(shared, "bsdl", bsdl).encode(), None)
        parts.append(part)
        array = (ctypes.POINTER(PartData) * 1)(ctypes.pointer(part))
        parts.append(array)
        chains.append(ChainData(1, array, tap))
    chain_array = (ctypes.POINTER(ChainData) * 2)(*[ctypes.pointer(c) for c in chains])
    project = ProjectData(b"serialboard", os.path.join(workdir, "serialboard.gen").encode(),
                          os.path.join(workdir, "serialboard.vdf").encode(), 2, chain_array, 1)
    context = ctypes.create_string_buffer(256)  # an EngineContext without callbacks: quiet
    if mordik.WriteAllFile(context, ctypes.byref(project)) != 0:
        fail("the project files were not written")


def main():
    if len(sys.argv) != 4:
        fail("usage: e2e_serial.py LIBDIR BOARDFILE WORKDIR")
    libdir, board, workdir = sys.argv[1:]
    shared = os.environ.get("QV_SHARED_DATA_DIR")
    if not shared:
        fail("QV_SHARED_DATA_DIR is not set")
    os.makedirs(workdir, exist_ok=True)
    os.environ["PIRREL_BOARD"] = board
    write_project(libdir, shared, workdir)

    vexa = ctypes.CDLL(os.path.join(libdir, "libvexa_64.so"))
    pelvarn = ctypes.CDLL(os.path.join(libdir, "libpelvarn_64.so"))
    vexa.vexa_GetLastError.restype = ctypes.c_char_p

    def check(result, what):
        if result != 0:
            code = ctypes.c_int(0)
            text = vexa.vexa_GetLastError(ctypes.byref(code))
            fail("%s: %d %s" % (what, result, (text or b"").decode("latin-1")))

    check(vexa.vexa_Initialize(workdir.encode(), b"serialboard", b"boardsim", 1), "vexa_Initialize")
    check(vexa.vexa_AccessBoard(), "vexa_AccessBoard")
    name = b"eeprom"
    check(pelvarn.VexaI2c_CreateInterface(name, b"B1.U1.PA0", b"B1.U1.PA1"), "VexaI2c_CreateInterface")
    check(pelvarn.VexaI2c_SetDevice(name, ctypes.c_uint16(0x50)), "VexaI2c_SetDevice")
    check(pelvarn.VexaI2c_SetFirstRegisterAddress(name, ctypes.c_uint32(0x20)), "VexaI2c_SetFirstRegisterAddress")
    data = bytes([0x20 + i * 7 & 0xFF for i in range(16)])
    acknowledged = ctypes.c_uint8(0)
    check(pelvarn.VexaI2c_WriteRegisters(name, data, len(data), ctypes.byref(acknowledged)), "VexaI2c_WriteRegisters")
    if acknowledged.value != 1:
        fail("the write was not acknowledged")
    wrong = False
    for optimize in (1, 3):
        check(pelvarn.VexaI2c_SetOptimizeMode(name, optimize), "VexaI2c_SetOptimizeMode")
        back = (ctypes.c_uint8 * len(data))()
        check(pelvarn.VexaI2c_ReadRegisters(name, back, len(data), ctypes.byref(acknowledged)), "VexaI2c_ReadRegisters")
        if bytes(back) != data:
            print("e2e_serial: optimize mode %d read back %s for %s" % (optimize, bytes(back).hex(), data.hex()))
            wrong = True
    check(pelvarn.VexaI2c_RemoveInterface(name), "VexaI2c_RemoveInterface")

    spi = b"flash"
    check(pelvarn.VexaSpi_CreateInterface(spi, b"B1.U1.PB0", b"B1.U1.PB2", b"B1.U1.PB1"), "VexaSpi_CreateInterface")
    check(pelvarn.VexaSpi_SetDevice(spi, b"B1.U1.PB5"), "VexaSpi_SetDevice")
    check(pelvarn.VexaSpi_InitInterface(spi), "VexaSpi_InitInterface")
    answer = (ctypes.c_uint8 * 4)()
    check(pelvarn.VexaSpi_WriteRead(spi, bytes([0x9F, 0, 0, 0]), answer, 32), "VexaSpi_WriteRead")
    if bytes(answer[1:]) != bytes([0x5A, 0x40, 0x10]):
        print("e2e_serial: flash ID %s" % bytes(answer[1:]).hex())
        wrong = True
    page = bytes([(i * 13 + 1) & 0xFF for i in range(256)])
    check(pelvarn.VexaSpi_Write(spi, bytes([0x06]), 8), "VexaSpi_Write")
    check(pelvarn.VexaSpi_Write(spi, bytes([0x02, 0x00, 0x03, 0x00]) + page, 8 * 260), "VexaSpi_Write")
    for optimize in (1, 3):
        check(pelvarn.VexaSpi_SetOptimizeMode(spi, optimize), "VexaSpi_SetOptimizeMode")
        back = (ctypes.c_uint8 * 260)()
        check(pelvarn.VexaSpi_WriteRead(spi, bytes([0x03, 0x00, 0x03, 0x00]) + bytes(256), back, 8 * 260),
              "VexaSpi_WriteRead")
        if bytes(back[4:]) != page:
            print("e2e_serial: optimize mode %d read the page back as %s" % (optimize, bytes(back[4:]).hex()))
            wrong = True
    check(pelvarn.VexaSpi_RemoveInterface(spi), "VexaSpi_RemoveInterface")
    check(vexa.vexa_CloseVexa(), "vexa_CloseVexa")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
