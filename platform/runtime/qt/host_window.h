// One runtime window shown as a top-level Qt widget: the shown client surface as its background,
// the gadgets as child widgets, the status bar as a strip along the bottom. Lives on the GUI thread.
#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "runtime/host.h"

class QButtonGroup;
class QLabel;

namespace rt::qthost {

class HostWindow : public QWidget {
 public:
  explicit HostWindow(win::HWND hwnd);
  // Brings the widget in line with the runtime's state of the window.
  void Apply(const detail::WindowModel& model);
  win::HWND Handle() const { return hwnd_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct GadgetWidget {
    int kind = 0;
    QWidget* widget = nullptr;
    std::vector<std::vector<std::string>> rows;  // lists: the rows last shown
    std::vector<detail::Column> columns;
  };
  void ApplyFlags(const detail::WindowModel& model);
  void ApplyGadget(const detail::GadgetRec& g);
  QWidget* MakeGadget(const detail::GadgetRec& g);
  void ApplyList(GadgetWidget& gw, const detail::GadgetRec& g);
  void ApplyStatusBars(const detail::WindowModel& model);
  void ApplyMinimumSize(const detail::WindowModel& model);
  void ApplyOptionGroup(QWidget* option, const detail::GadgetRec& g);
  void ApplyTabStops();
  void ReportGeometry();

  win::HWND hwnd_;
  int number_ = -1;
  uint32_t flags_ = 0xFFFFFFFF;
  bool sticky_ = false;
  int appliedX_ = INT32_MIN, appliedY_ = INT32_MIN, appliedW_ = -1, appliedH_ = -1;
  bool applying_ = false;  // changes made while mirroring are not the user's
  bool hintsStale_ = false;  // the window manager still has Qt's hints, not the flags' own
  std::shared_ptr<detail::ShownFrame> shown_;
  std::map<int, GadgetWidget> gadgets_;
  std::map<int, QButtonGroup*> optionGroups_;  // the runtime's option groups, by group number
  int defaultButton_ = -1;                     // gadget number of the window's ButtonDefault
  QWidget* statusStrip_ = nullptr;
  std::vector<QLabel*> statusFields_;
};

}  // namespace rt::qthost
