// The dialog template reader (packer/lib/dialog_template.h) on the installer
// stub's own dialogs, as the resource compiler makes them from
// shell/resources/installer.rc, and on templates damaged from them.
#include "packer/lib/dialog_template.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "packer/lib/pe_reader.h"
#include "platform/dialogs.h"
#include "shell/resources/resource_numbers.h"
#include "support/resource_file.h"

namespace {

// A control as the tests compare it: class, identifier, text, icon, visible.
using Control = std::tuple<std::string, int, std::string, bool, bool>;

std::vector<Control> ControlsOf(const pack::DialogTemplate& dialog) {
  std::vector<Control> controls;
  for (const pack::DialogControl& c : dialog.controls) {
    controls.emplace_back(c.className, c.id, c.text, c.icon, c.visible);
  }
  return controls;
}

// The raw template of one of the stub's dialogs.
pack::Bytes StubDialog(int number) {
  for (const pack::Resource& resource : test::InstallerResources()) {
    if (resource.type == pack::ResourceId{std::uint16_t{5}} &&
        resource.name == pack::ResourceId{static_cast<std::uint16_t>(number)}) {
      return resource.data;
    }
  }
  ADD_FAILURE() << "the stub has no dialog " << number;
  return {};
}

TEST(DialogTemplateTest, ReadsTheStubsDialogs) {
  const std::map<int, pack::DialogTemplate> dialogs =
      pack::ReadDialogTemplates(test::InstallerResources());
  ASSERT_EQ(dialogs.size(), 3u);

  struct Case {
    int number;
    std::string caption;
    int width, height;  // dialog units
    std::vector<Control> controls;
  };
  const Case cases[] = {
      {InstallDialogResource,
       "Setup",
       230,
       50,
       {{"Static", -1, "", true, true},
        {"Static", InstallTextControl, "Installing", false, true},
        {"Static", -1, "Please wait while the files are copied.", false, true},
        {"Button", IDOK, "OK", false, false},
        {"Button", IDCANCEL, "Cancel", false, false}}},
      {ClosingDialogResource,
       "Setup Finished",
       230,
       76,
       {{"Static", -1, "", true, true},
        {"Static", -1, "Setup has finished.", false, true},
        {"Static", -1, "Thank you for installing this screen saver.", false, true},
        {"Button", IDOK, "OK", false, true},
        {"Button", IDCANCEL, "Close", false, true}}},
      {TextDialogResource,
       "Before You Install",
       300,
       210,
       {{"Static", -1,
         "Please read the following text. Choose Accept to install the screen saver, or Cancel "
         "to stop Setup.",
         false, true},
        {"Edit", TextControl, "", false, true},
        {"Button", IDOK, "&Accept", false, true},
        {"Button", IDCANCEL, "Cancel", false, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    ASSERT_EQ(dialogs.count(c.number), 1u);
    EXPECT_EQ(dialogs.at(c.number).caption, c.caption);
    EXPECT_EQ(dialogs.at(c.number).width, c.width);
    EXPECT_EQ(dialogs.at(c.number).height, c.height);
    EXPECT_EQ(ControlsOf(dialogs.at(c.number)), c.controls);
  }
}

// Every template cut short anywhere is refused, never read past its end.
TEST(DialogTemplateTest, RefusesATemplateCutShort) {
  for (const int number : {InstallDialogResource, ClosingDialogResource, TextDialogResource}) {
    const pack::Bytes whole = StubDialog(number);
    ASSERT_FALSE(whole.empty());
    EXPECT_NO_THROW(pack::ReadDialogTemplate(whole));
    for (std::size_t size = 0; size < whole.size(); ++size) {
      const pack::Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_THROW(pack::ReadDialogTemplate(cut), std::invalid_argument)
          << "dialog " << number << " cut to " << size << " bytes";
    }
  }
}

TEST(DialogTemplateTest, RefusesWhatItDoesNotRead) {
  pack::Bytes older = StubDialog(TextDialogResource);
  ASSERT_GT(older.size(), 4u);
  older[2] = 0;  // no extended signature: the older form starts with its style
  older[3] = 0;
  pack::Bytes unknownClass = StubDialog(TextDialogResource);
  // The first control's class ordinal (0xFFFF 0x0082, Static) made 0x0099.
  for (std::size_t at = 26; at + 4 <= unknownClass.size(); at += 2) {
    if (pack::U16(unknownClass, at) == 0xFFFF && pack::U16(unknownClass, at + 2) == 0x82) {
      pack::PutU16(unknownClass, at + 2, 0x99);
      break;
    }
  }
  struct Case {
    const char* why;
    pack::Bytes bytes;
    std::string message;
  };
  for (const Case& c : {Case{"the older form", older, "not of the extended form"},
                        Case{"a class that is no system class", unknownClass, "0x99"}}) {
    SCOPED_TRACE(c.why);
    try {
      pack::ReadDialogTemplate(c.bytes);
      ADD_FAILURE() << "read";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
  // A damaged dialog among the resources is named.
  std::vector<pack::Resource> resources = test::InstallerResources();
  for (pack::Resource& resource : resources) {
    if (resource.type == pack::ResourceId{std::uint16_t{5}}) resource.data.resize(10);
  }
  EXPECT_THROW(pack::ReadDialogTemplates(resources), std::invalid_argument);
}

TEST(DialogTemplateTest, LabelsWithoutTheMarker) {
  const std::pair<std::string, std::string> cases[] = {{"&Accept", "Accept"},
                                                       {"Cancel", "Cancel"},
                                                       {"E&xit", "Exit"},
                                                       {"Fish && Chips", "Fish & Chips"},
                                                       {"", ""}};
  for (const auto& [text, label] : cases) EXPECT_EQ(pack::LabelWithoutMarker(text), label) << text;
}

}  // namespace
