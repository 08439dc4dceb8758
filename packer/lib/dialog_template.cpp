// The reader of dialog templates of the extended form.
//
// The layout, all little-endian: the header (dlgVer 1, signature 0xFFFF, help
// identifier, extended style, style, control count, x, y, cx, cy), then the
// menu, the window class and the caption, each an ordinal (0xFFFF and a
// number), nothing (0x0000) or a NUL-terminated UTF-16 text; with DS_SETFONT
// the font (point size, weight, italic, character set, face name). Each
// control starts on a 4-byte boundary from the template's start: help
// identifier, extended style, style, x, y, cx, cy, a 32-bit identifier, its
// class and its text (each as above; a class ordinal names a system class),
// and a count of creation bytes that follow.
#include "packer/lib/dialog_template.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "packer/lib/pe_reader.h"

namespace pack {
namespace {

constexpr std::uint16_t kResourceTypeDialog = 5;  // RT_DIALOG
constexpr std::uint16_t kExtendedSignature = 0xFFFF;
constexpr std::uint32_t kDsSetFont = 0x40;
constexpr std::uint32_t kWsVisible = 0x10000000;
constexpr std::uint32_t kWsDisabled = 0x08000000;
constexpr std::uint32_t kWsCaption = 0x00C00000;
constexpr std::uint32_t kWsTabStop = 0x00010000;
constexpr std::uint32_t kSsTypeMask = 0x1F;
constexpr std::uint32_t kSsIcon = 0x03;
constexpr std::size_t kHeaderSize = 26;
constexpr std::size_t kControlFixedSize = 24;  // up to its class

// The system classes a control may name by ordinal.
const char* SystemClass(std::uint16_t ordinal) {
  switch (ordinal) {
    case 0x80:
      return "Button";
    case 0x81:
      return "Edit";
    case 0x82:
      return "Static";
    case 0x83:
      return "ListBox";
    case 0x84:
      return "ScrollBar";
    case 0x85:
      return "ComboBox";
    default:
      return nullptr;
  }
}

class TemplateReader {
 public:
  explicit TemplateReader(const Bytes& data) : data_(data) {}

  DialogTemplate Read() {
    Need(kHeaderSize, "the header");
    if (U16(data_, 0) != 1 || U16(data_, 2) != kExtendedSignature) {
      Refuse(
          "dialog template: not of the extended form (DLGTEMPLATEEX), which is the only one "
          "read");
    }
    DialogTemplate dialog;
    dialog.style = U32(data_, 12);
    const std::uint16_t count = U16(data_, 16);
    dialog.width = U16(data_, 22);
    dialog.height = U16(data_, 24);
    dialog.titleBar = (dialog.style & kWsCaption) == kWsCaption;
    at_ = kHeaderSize;
    Field("the menu");
    Field("the window class");
    const Item caption = Field("the caption");
    dialog.caption = caption.text;
    if ((dialog.style & kDsSetFont) != 0) {
      Need(6, "the font");
      at_ += 6;
      Field("the font's face name");
    }
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::string which = "control " + std::to_string(i + 1);
      at_ = static_cast<std::size_t>(AlignUp(at_, 4));
      Need(kControlFixedSize, which);
      DialogControl control;
      control.style = U32(data_, at_ + 8);
      control.id = static_cast<std::int32_t>(U32(data_, at_ + 20));
      at_ += kControlFixedSize;
      const Item type = Field(which + "'s class");
      if (type.ordinal) {
        const char* name = SystemClass(*type.ordinal);
        if (name == nullptr) {
          Refuse("dialog template: " + which + " names class ordinal " + Hex(*type.ordinal) +
                 ", which is no system class");
        }
        control.className = name;
      } else {
        control.className = type.text;
      }
      const Item text = Field(which + "'s text");
      control.icon = control.className == "Static" && (control.style & kSsTypeMask) == kSsIcon;
      if (!control.icon) control.text = text.text;
      control.visible = (control.style & kWsVisible) != 0;
      control.tabStop = control.visible && (control.style & kWsTabStop) != 0 &&
                        (control.style & kWsDisabled) == 0;
      Need(2, which + "'s creation data");
      const std::uint16_t extra = U16(data_, at_);
      at_ += 2;
      Need(extra, which + "'s creation data");
      at_ += extra;
      dialog.controls.push_back(std::move(control));
    }
    return dialog;
  }

 private:
  // A name-or-ordinal field: nothing, a number, or a text.
  struct Item {
    std::optional<std::uint16_t> ordinal;
    std::string text;
  };

  void Need(std::size_t size, const std::string& what) const {
    if (at_ > data_.size() || data_.size() - at_ < size) {
      Refuse("dialog template: " + what + " at offset " + Hex(at_) + " runs past its end");
    }
  }

  Item Field(const std::string& what) {
    Need(2, what);
    const std::uint16_t first = U16(data_, at_);
    if (first == 0xFFFF) {
      Need(4, what);
      const std::uint16_t ordinal = U16(data_, at_ + 2);
      at_ += 4;
      return {ordinal, {}};
    }
    std::u16string units;
    for (;;) {
      Need(2, what);
      const std::uint16_t unit = U16(data_, at_);
      at_ += 2;
      if (unit == 0) break;
      units += static_cast<char16_t>(unit);
    }
    return {std::nullopt, Utf8FromUtf16(units, "dialog template: " + what)};
  }

  const Bytes& data_;
  std::size_t at_ = 0;
};

}  // namespace

DialogTemplate ReadDialogTemplate(const Bytes& data) {
  return TemplateReader(data).Read();
}

std::map<int, DialogTemplate> ReadDialogTemplates(const std::vector<Resource>& resources) {
  std::map<int, DialogTemplate> dialogs;
  for (const Resource& resource : resources) {
    const auto* type = std::get_if<std::uint16_t>(&resource.type);
    const auto* name = std::get_if<std::uint16_t>(&resource.name);
    if (type == nullptr || *type != kResourceTypeDialog || name == nullptr) continue;
    try {
      dialogs.emplace(*name, ReadDialogTemplate(resource.data));
    } catch (const std::invalid_argument& error) {
      Refuse("dialog " + std::to_string(*name) + ": " + error.what());
    }
  }
  return dialogs;
}

std::string LabelWithoutMarker(const std::string& text) {
  std::string label;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    label += text[i];
  }
  return label;
}

}  // namespace pack
