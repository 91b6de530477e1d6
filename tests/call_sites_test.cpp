#include "runtime/call_sites.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace tonerom {
namespace {

// A value once shown to a user names that place for good: a change here is a change of what
// users have been told, never a side effect of an edit.
TEST(CallSites, EveryPlaceKeepsItsValue) {
  const struct {
    Site site;
    const char* text;
  } pinned[] = {
      {Site::OpenInput, "95A8:0B40"},
      {Site::AskLow, "95A8:0C16"},
      {Site::AskHigh, "95A8:0C5A"},
      {Site::CreateListing, "95A8:0D08"},
      {Site::WriteOriginLine, "95A8:0D2E"},
      {Site::ReadSample, "95A8:0D71"},
      {Site::WriteDataLine, "95A8:0DA3"},
      {Site::WriteEndLine, "95A8:0DE9"},
      {Site::CloseListing, "95A8:0E0C"},
      {Site::CreateImage, "95A8:0E14"},
      {Site::WriteImage, "95A8:0E1C"},
      {Site::CloseImage, "95A8:0E24"},
      {Site::CheckImage, "95A8:0E2A"},
      {Site::SyncImages, "95A8:0E2C"},
      {Site::RenameImage, "95A8:0E2E"},
      {Site::SyncDirectory, "95A8:0E30"},
      {Site::ProgressLine, "95A8:0E35"},
      {Site::CloseListingAtEnding, "95A8:0F12"},
      {Site::CloseInputAtEnding, "95A8:0F3C"},
      {Site::LockDirectory, "95A8:0B62"},
      {Site::RunOutOfMemory, "95A8:0F70"},
  };
  ASSERT_EQ(std::size(pinned), kSites.size()) << "a site without a pinned value";
  for (std::size_t i = 0; i < kSites.size(); ++i) {
    EXPECT_EQ(pinned[i].site, kSites[i]) << i;
    EXPECT_EQ(callSiteText(pinned[i].site), pinned[i].text) << i;
  }
}

// The examples of the documentation are addresses a real run shows.
TEST(CallSites, TheDocumentationShowsAddressesOfTheList) {
  std::set<std::string> known;
  for (Site site : kSites) known.insert(callSiteText(site));
  for (const char* document : {"README.md", "doc/tonerom.1", "doc/design.md", "doc/faults.md"}) {
    const std::string text = testing::readFile(std::string(TONEROM_SOURCE_DIR) + "/" + document);
    const std::regex address("at address ([0-9A-F]{4}:[0-9A-F]{4})");
    int found = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), address);
         it != std::sregex_iterator(); ++it, ++found) {
      EXPECT_TRUE(known.contains((*it)[1].str())) << document << " shows " << (*it)[1].str();
    }
    EXPECT_GT(found, 0) << document << " shows no address";
  }
}

}  // namespace
}  // namespace tonerom
