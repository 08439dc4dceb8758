// The media control interface of the simulated machine: opening a file on a
// device and closing the device.
//
// Whether a device opens a file is the test's media rule (sim::SetMediaRule),
// asked with the file's path and whether the program named the device type;
// a file that does not exist fails before the rule is asked, and without a
// rule every file is refused. The file's bytes are never read: the rules go
// by the name, and the installer's probe costs the simulation no more than a
// look-up of the path. Devices get the numbers 1, 2, ... in the order they are
// opened.
#include "platform/media.h"

#include <system_error>

#include "platform/host/machine_state.h"

namespace {

MCIERROR Open(DWORD_PTR flags, MCI_OPEN_PARMSA* parameters) {
  if ((flags & ~static_cast<DWORD_PTR>(MCI_OPEN_TYPE | MCI_OPEN_ELEMENT)) != 0 ||
      (flags & MCI_OPEN_ELEMENT) == 0) {
    sim::RecordProblem("media open with flags " + std::to_string(flags) + " is not simulated");
    return MCIERR_UNSUPPORTED_FUNCTION;
  }
  const bool typed = (flags & MCI_OPEN_TYPE) != 0;
  if (parameters == nullptr || parameters->lpstrElementName == nullptr ||
      (typed && parameters->lpstrDeviceType == nullptr)) {
    return MCIERR_MISSING_PARAMETER;
  }
  sim::MediaRequest request{parameters->lpstrElementName, typed,
                            typed ? parameters->lpstrDeviceType : ""};
  std::string what = "media open \"" + request.path + "\"";
  if (typed) what += " type \"" + request.deviceType + "\"";
  what += " element: ";

  const auto hostPath = sim::HostPath(request.path);
  std::error_code error;
  if (!hostPath || !std::filesystem::is_regular_file(*hostPath, error)) {
    sim::RecordEvent(what + "file not found");
    return MCIERR_FILE_NOT_FOUND;
  }

  sim::MachineState& machine = sim::Machine();
  if (!machine.mediaRule || !machine.mediaRule(request)) {
    sim::RecordEvent(what + "refused");
    return typed ? MCIERR_CANNOT_LOAD_DRIVER : MCIERR_INVALID_DEVICE_NAME;
  }
  const MCIDEVICEID device = machine.nextDevice++;
  machine.openDevices.insert(device);
  parameters->wDeviceID = device;
  sim::RecordEvent(what + "opened as device " + std::to_string(device));
  return 0;
}

MCIERROR Close(MCIDEVICEID device) {
  if (sim::Machine().openDevices.erase(device) == 0) return MCIERR_INVALID_DEVICE_ID;
  sim::RecordEvent("media close device " + std::to_string(device));
  return 0;
}

}  // namespace

namespace sim {

void SetMediaRule(std::function<bool(const MediaRequest&)> rule) {
  Machine().mediaRule = std::move(rule);
}

std::size_t OpenMediaDevices() {
  return Machine().openDevices.size();
}

}  // namespace sim

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
  if (message == MCI_OPEN && device == 0) {
    return Open(flags, reinterpret_cast<MCI_OPEN_PARMSA*>(parameters));
  }
  if (message == MCI_CLOSE) return Close(device);
  return device == 0 ? MCIERR_UNRECOGNIZED_COMMAND : MCIERR_INVALID_DEVICE_ID;
}
