// A program's dialogs and icons, from its resources to the machine: each
// template's size and controls as the machine takes them, each group icon by
// its number.
#include "runner/program_resources.h"

#include <cstdint>
#include <variant>

#include "platform/host/machine.h"

namespace run {

namespace {

constexpr std::uint16_t ResourceTypeGroupIcon = 14;  // RT_GROUP_ICON

sim::DialogResource AsMachineDialog(const pack::DialogTemplate& dialog) {
  sim::DialogResource made;
  made.width = dialog.width;
  made.height = dialog.height;
  made.titleBar = dialog.titleBar;
  for (const pack::DialogControl& control : dialog.controls) {
    made.controls.push_back({control.id, control.tabStop});
  }
  return made;
}

}  // namespace

std::map<int, pack::DialogTemplate> LoadProgramResources(
    const std::vector<pack::Resource>& resources) {
  const std::map<int, pack::DialogTemplate> dialogs = pack::ReadDialogTemplates(resources);
  for (const auto& [number, dialog] : dialogs)
    sim::AddDialogResource(number, AsMachineDialog(dialog));
  for (const pack::Resource& resource : resources) {
    const auto* type = std::get_if<std::uint16_t>(&resource.type);
    const auto* name = std::get_if<std::uint16_t>(&resource.name);
    if (type != nullptr && *type == ResourceTypeGroupIcon && name != nullptr) {
      sim::AddIconResource(*name);
    }
  }
  return dialogs;
}

}  // namespace run
