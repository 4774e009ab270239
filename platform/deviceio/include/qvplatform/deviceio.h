// The device-I/O seam: every request to a controller driver goes through here. A device is opened by
// its name ("PCI58X2EX_0"), sent control codes with an input and an output buffer, and closed.
//
// The seam itself knows no driver. It loads a back-end library by name, once per process, and hands
// each call to it: the library named by the environment variable QV_DEVICEIO_BACKEND (a library name
// such as "controllersim", or a path), else "qvdevdrv", the back-end of the installed controller
// drivers. The library is looked up as every suite library is (beside the module that holds this
// code, then BST64 / VOV32, then the system path). When no back-end can be loaded every open fails
// with ENOENT, as for a device that is not there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvp::deviceio {

struct Device;

// Opens a device for exclusive use. 0 with *device set, or an errno value: ENOENT (no such device
// or no back-end), EBUSY (the device is open elsewhere), others as the back-end reports them.
int openDevice(std::string_view name, Device** device);

// Sends a control code. True when the driver carried the request out; *returned (may be null) gets
// the number of bytes written to out. in and out may be null for a size of 0.
bool control(Device* device, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
             std::uint32_t outSize, std::uint32_t* returned);

// Closes a device opened by openDevice (null is allowed).
void closeDevice(Device* device);

// The back-end name in use, and the reason the last load failed (empty when it did not fail).
std::string backendName();
std::string backendError();

} // namespace qvp::deviceio
