#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include "tagger/workfolder.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// LibreOffice, when it is installed, as the tagger's helper for what a
// presentation program would do itself: slide pictures and the conversion of
// old .ppt files. Every run works on a copy in a folder of its own with a
// profile of its own, reports back through the event loop and is ended when
// it takes too long, or when the converter goes (the program quits).
namespace tagger {

class OfficeConverter : public QObject {
  Q_OBJECT

 public:
  // soffice as found on the PATH; empty when LibreOffice is not installed.
  static QString soffice();
  static bool available() { return !soffice().isEmpty(); }

  // Converts a copy of `source` into `format` ("pptx", "pdf"); `done` gets the
  // converted file (in a folder that lives as long as this object) or,
  // with an empty path, the reason it failed.
  using Done = std::function<void(const QString& path, const QString& error)>;
  void convert(const QString& source, const QString& format, Done done);

  OfficeConverter();
  ~OfficeConverter() override;

  // The pages of a presentation as pictures, `longSide` pixels on their
  // longer side: the slides the show shows, in order. `done` gets none, and
  // the reason, when they cannot be made.
  using Pictures = std::function<void(std::vector<QImage> pictures, const QString& error)>;
  void slidePictures(const QString& source, int longSide, Pictures done);

  static constexpr std::chrono::seconds kConversionTimeOut{180};
  static constexpr std::chrono::seconds kPagesTimeOut{60};

 private:
  WorkFolder folder_;
  int runs_ = 0;
  // The programs' caller: they end with it, before their folder is removed.
  std::unique_ptr<QObject> programs_;
};

}  // namespace tagger
