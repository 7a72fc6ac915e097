// The catalog's figures of a drive: its label is asked only while labels are wanted, so that a
// report that shows none finds a drive ready whose label question would not answer.
#include "platform/drive_catalog.h"

#include <gtest/gtest.h>

#include "platform/run_time_error.h"

namespace spt {
namespace {

// One drive whose space answers and whose label question does not (71, as a hung device).
class LabelNeverAnswers : public DriveCatalog {
 public:
  int labelsAsked = 0;
  std::vector<CatalogDrive> drives() override { return {{'C', "/", "ext4"}}; }
  char currentDrive() override { return 'C'; }
  std::string currentDirectory() override { return "/"; }

 protected:
  std::optional<Found> find(const CatalogDrive& drive) override {
    SpaceFigures space;
    space.clusterBytes = 4096;
    space.totalBytes = space.freeBytes = space.rootFreeBytes = 1 << 20;
    return Found{drive, SpaceAnswer(space)};
  }
  std::optional<std::string> label(const CatalogDrive&) override {
    ++labelsAsked;
    throw RunTimeError(71);
  }
};

TEST(DriveCatalog, ALabelLeftOutIsNeverAskedAndCostsNoDrive) {
  using State = CatalogFigures::State;
  LabelNeverAnswers asking;
  const CatalogDrive c = asking.drives().at(0);
  EXPECT_EQ(asking.ask(c)->figures.state, State::kNotReady);
  EXPECT_EQ(asking.answered(c, SpaceFigures{}).figures.dosError, 71);
  EXPECT_EQ(asking.labelsAsked, 2);

  LabelNeverAnswers leaving;
  leaving.leaveOutLabels();
  const CatalogFigures figures = leaving.ask(c)->figures;
  EXPECT_EQ(figures.state, State::kReady);
  EXPECT_EQ(figures.totalBytes, 1u << 20);
  EXPECT_FALSE(figures.label.has_value());
  EXPECT_EQ(leaving.answered(c, SpaceFigures{}).figures.state, State::kReady);
  EXPECT_EQ(leaving.labelsAsked, 0);
}

}  // namespace
}  // namespace spt
