// The installer program's resources, looked for by type and number.
#include "packer/lib/installer_program.h"

#include <cstdint>
#include <stdexcept>
#include <variant>

#include "packer/lib/dialog_template.h"
#include "shell/resources/resource_numbers.h"

namespace pack {

namespace {

constexpr std::uint16_t kResourceTypeDialog = 5;      // RT_DIALOG
constexpr std::uint16_t kResourceTypeGroupIcon = 14;  // RT_GROUP_ICON

const Resource* Find(const std::vector<Resource>& resources, std::uint16_t type, int name) {
  for (const Resource& resource : resources) {
    const auto* typeNumber = std::get_if<std::uint16_t>(&resource.type);
    const auto* nameNumber = std::get_if<std::uint16_t>(&resource.name);
    if (typeNumber != nullptr && *typeNumber == type && nameNumber != nullptr &&
        *nameNumber == name) {
      return &resource;
    }
  }
  return nullptr;
}

// Whether dialog `name` is there and readable, and holds a control `control`
// (of class `className` when one is given).
bool HasDialog(const std::vector<Resource>& resources, int name, int control = 0,
               const char* className = nullptr) {
  const Resource* resource = Find(resources, kResourceTypeDialog, name);
  if (resource == nullptr) return false;
  DialogTemplate dialog;
  try {
    dialog = ReadDialogTemplate(resource->data);
  } catch (const std::invalid_argument&) {
    return false;
  }
  if (control == 0) return true;
  for (const DialogControl& candidate : dialog.controls) {
    if (candidate.id == control && (className == nullptr || candidate.className == className)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string InstallerProgramProblem(const std::vector<Resource>& resources) {
  std::vector<std::string> missing;
  if (Find(resources, kResourceTypeGroupIcon, ProgramIcon) == nullptr) {
    missing.push_back("program icon (icon " + std::to_string(ProgramIcon) + ")");
  }
  if (!HasDialog(resources, InstallDialogResource, InstallTextControl)) {
    missing.push_back("installation dialog (dialog " + std::to_string(InstallDialogResource) +
                      " with its text " + std::to_string(InstallTextControl) + ")");
  }
  if (!HasDialog(resources, ClosingDialogResource)) {
    missing.push_back("closing dialog (dialog " + std::to_string(ClosingDialogResource) + ")");
  }
  if (!HasDialog(resources, TextDialogResource, TextControl, "Edit")) {
    missing.push_back("text dialog (dialog " + std::to_string(TextDialogResource) +
                      " with its edit control " + std::to_string(TextControl) + ")");
  }
  std::string problem;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    problem += i == 0 ? "it has no " : i + 1 == missing.size() ? " and no " : ", no ";
    problem += missing[i];
  }
  return problem;
}

}  // namespace pack
