// The listing's figures of a drive, made the one way for both machines: the space in bytes
// (DOS's counts multiplied out), then the label, a drive that does not answer not ready.
#include "platform/drive_catalog.h"

#include <variant>

#include "platform/dos_services.h"
#include "platform/run_time_error.h"

namespace spt {
namespace {

SpaceFigures inBytes(const SpaceAnswer& space) {
  if (const auto* bytes = std::get_if<SpaceFigures>(&space)) return *bytes;
  const DriveSpace& counts = std::get<DriveSpace>(space);
  SpaceFigures figures;
  figures.clusterBytes =
      SpaceFigures::bytes(uint64_t(counts.sectorsPerCluster), counts.bytesPerSector);
  figures.totalBytes = SpaceFigures::bytes(counts.totalClusters, figures.clusterBytes);
  figures.freeBytes = SpaceFigures::bytes(counts.availableClusters, figures.clusterBytes);
  figures.rootFreeBytes = figures.freeBytes;  // DOS keeps nothing back for anyone
  return figures;
}

CatalogEntry notReady(const CatalogDrive& drive, int dosError) {
  CatalogEntry entry{drive, {}};
  entry.figures.state = CatalogFigures::State::kNotReady;
  entry.figures.dosError = dosError;
  return entry;
}

}  // namespace

std::optional<CatalogEntry> DriveCatalog::ask(const CatalogDrive& drive) {
  if (!drive.askable) {
    CatalogEntry entry{drive, {}};
    entry.figures.state = CatalogFigures::State::kNotAsked;
    return entry;
  }
  std::optional<Found> found;
  try {
    found = find(drive);
  } catch (const RunTimeError& error) {
    return notReady(drive, error.errorCode);
  }
  if (!found) return std::nullopt;
  return completed(std::move(found->drive), found->space);
}

CatalogEntry DriveCatalog::answered(const CatalogDrive& drive, const SpaceAnswer& space) {
  return completed(drive, space);
}

CatalogEntry DriveCatalog::completed(CatalogDrive drive, const std::optional<SpaceAnswer>& space) {
  CatalogEntry entry{std::move(drive), {}};
  if (!space) return entry;  // no such directory: as DOS, an invalid drive
  try {
    if (labels_ && entry.drive.mayHaveLabel) {
      std::optional<std::string> name = label(entry.drive);
      // As on the screen: trailing blanks are padding, and a label of blanks is none.
      if (name) name->erase(name->find_last_not_of(' ') + 1);
      if (name && !name->empty()) entry.figures.label = std::move(*name);
    }
  } catch (const RunTimeError& error) {
    return notReady(entry.drive, error.errorCode);
  }
  static_cast<SpaceFigures&>(entry.figures) = inBytes(*space);
  entry.figures.state = CatalogFigures::State::kReady;
  return entry;
}

}  // namespace spt
