// Mirroring one runtime window into Qt widgets, and the user's input back into runtime events.
#include "runtime/qt/host_window.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "runtime/qt/window_manager_hints.h"
#include "runtime/window_input.h"

namespace rt::qthost {

using namespace detail;

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Who set the value: the user's edits become events, the mirror's own do not.
struct Guard {
  // The old value is put back rather than false, so a guard inside another one does not end the
  // outer one early.
  explicit Guard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~Guard() { flag_ = old_; }
  bool& flag_;
  bool old_;
};

}  // namespace

HostWindow::HostWindow(win::HWND hwnd) : QWidget(nullptr), hwnd_(hwnd) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // the surface covers the client area, no erase
}

void HostWindow::Apply(const WindowModel& m) {
  Guard g(applying_);
  number_ = m.number;
  shown_ = m.shown;
  if (windowTitle() != Q(m.title)) setWindowTitle(Q(m.title));
  ApplyFlags(m);
  if (m.width != appliedW_ || m.height != appliedH_) {
    appliedW_ = m.width;
    appliedH_ = m.height;
    if (m.flags & WindowSizingBorder) {
      ApplyMinimumSize(m);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      resize(m.width, m.height);
    } else {
      setFixedSize(m.width, m.height);
    }
  }
  if (m.frameX != appliedX_ || m.frameY != appliedY_) {
    appliedX_ = m.frameX;
    appliedY_ = m.frameY;
    move(m.frameX, m.frameY);
  }
  std::map<int, bool> alive;
  defaultButton_ = -1;
  for (const GadgetRec& gr : m.gadgets) {
    ApplyGadget(gr);
    alive[gr.number] = true;
    if (gr.kind == GadgetButton && (gr.flags & ButtonDefault)) defaultButton_ = gr.number;
  }
  for (auto it = gadgets_.begin(); it != gadgets_.end();) {
    if (alive.count(it->first)) {
      ++it;
      continue;
    }
    delete it->second.widget;
    it = gadgets_.erase(it);
  }
  ApplyStatusBars(m);
  ApplyTabStops();
  if (m.flags & WindowSizingBorder) ApplyMinimumSize(m);
  if (hintsStale_) {
    // After the flags and sizes Qt wrote, and before the window manager maps the window.
    TellWindowManager(this, m.flags);
    hintsStale_ = false;
  }
  if (!isVisible()) show();
  update();
  ReportGeometry();  // the decoration is Qt's (or the window manager's), not the headless guess
}

// Rebuilds the Qt window flags only when the model's flags or sticky state changed, because
// setWindowFlags hides the window each time.
void HostWindow::ApplyFlags(const WindowModel& m) {
  if (m.flags == flags_ && m.sticky == sticky_) return;
  flags_ = m.flags;
  sticky_ = m.sticky;
  // CustomizeWindowHint turns off Qt's default decorations, so the window gets just the hints
  // added below.
  Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint;
  if (m.flags & (WindowCaption | WindowSystemMenu | WindowMinimizeBox | WindowMaximizeBox))
    f |= Qt::WindowTitleHint;
  if (m.flags & WindowSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (m.flags & WindowMinimizeBox) f |= Qt::WindowMinimizeButtonHint;
  if (m.flags & WindowMaximizeBox) f |= Qt::WindowMaximizeButtonHint;
  if (m.sticky) f |= Qt::WindowStaysOnTopHint;
  // Must be read before setWindowFlags. A window not yet visible stays hidden here, and Apply
  // shows it once its contents are in place.
  const bool wasVisible = isVisible();
  setWindowFlags(f);  // hides the widget
  hintsStale_ = true;  // Qt has written its own window manager hints again
  if (wasVisible) show();
}

QWidget* HostWindow::MakeGadget(const GadgetRec& g) {
  const int n = g.number;
  switch (g.kind) {
    case GadgetText: {
      auto* w = new QLabel(this);
      w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return w;
    }
    case GadgetOption: {
      // Each runtime group is a QButtonGroup (ApplyOptionGroup): one tab stop, arrow keys inside.
      auto* w = new QRadioButton(this);
      connect(w, &QRadioButton::clicked, this, [this, n, w] {
        if (applying_) return;
        InjectGadgetClick(n);
        Guard g(applying_);
        w->setChecked(true);
      });
      return w;
    }
    case GadgetString: {
      auto* w = new QLineEdit(this);
      if (g.flags & StringNumeric)
        w->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), w));
      connect(w, &QLineEdit::textEdited, this, [this, n](const QString& text) {
        if (!applying_) InjectGadgetText(n, text.toStdString());
      });
      return w;
    }
    case GadgetButton: {
      auto* w = new QPushButton(this);
      w->setAutoDefault(false);  // Return is the window's (keyPressEvent), not the focused button's
      connect(w, &QPushButton::clicked, this, [this, n] {
        if (!applying_) InjectGadgetClick(n);
      });
      return w;
    }
    case GadgetListIcon: {
      auto* w = new QTreeWidget(this);
      w->setRootIsDecorated(false);
      w->setUniformRowHeights(true);
      w->setSelectionMode(QAbstractItemView::SingleSelection);
      w->setSelectionBehavior(QAbstractItemView::SelectRows);
      // The selection shows without focus as well.
      QPalette p = w->palette();
      p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
      p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 p.color(QPalette::Active, QPalette::HighlightedText));
      w->setPalette(p);
      connect(w, &QTreeWidget::itemSelectionChanged, this, [this, n, w] {
        if (applying_) return;
        const QList<QTreeWidgetItem*> sel = w->selectedItems();
        InjectItemSelect(n, sel.isEmpty() ? -1 : w->indexOfTopLevelItem(sel.front()));
      });
      return w;
    }
    default:
      return nullptr;
  }
}

void HostWindow::ApplyGadget(const GadgetRec& g) {
  GadgetWidget& gw = gadgets_[g.number];
  if (!gw.widget || gw.kind != g.kind) {
    delete gw.widget;
    gw = GadgetWidget{};
    gw.kind = g.kind;
    gw.widget = MakeGadget(g);
    if (!gw.widget) return;
    gw.widget->show();
  }
  QWidget* w = gw.widget;
  const QRect r(g.x, g.y, g.width, g.height);
  if (w->geometry() != r) w->setGeometry(r);
  w->setEnabled(!g.disabled);
  const QString text = Q(g.text);
  if (auto* l = qobject_cast<QLabel*>(w); l && l->text() != text) l->setText(text);
  if (auto* o = qobject_cast<QRadioButton*>(w)) {
    if (o->text() != text) o->setText(text);
    ApplyOptionGroup(o, g);
  }
  if (auto* b = qobject_cast<QPushButton*>(w)) {
    if (b->text() != text) b->setText(text);
    b->setDefault((g.flags & ButtonDefault) != 0);
  }
  if (auto* e = qobject_cast<QLineEdit*>(w); e && e->text() != text) e->setText(text);
  if (g.kind == GadgetListIcon) ApplyList(gw, g);
}

// Fills a list from its record. The columns and rows last applied are kept in gw and compared
// first, so an unchanged list is not rebuilt.
void HostWindow::ApplyList(GadgetWidget& gw, const GadgetRec& g) {
  auto* tree = static_cast<QTreeWidget*>(gw.widget);
  // The sizes are compared first because std::equal takes the second range's length from the
  // first.
  if (gw.columns.size() != g.columns.size() ||
      !std::equal(gw.columns.begin(), gw.columns.end(), g.columns.begin(),
                  [](const Column& a, const Column& b) { return a.title == b.title && a.width == b.width; })) {
    QStringList titles;
    for (const Column& c : g.columns) titles << Q(c.title);
    tree->setColumnCount(int(g.columns.size()));
    tree->setHeaderLabels(titles);
    // Runs only when the columns changed, so widths the user dragged survive ordinary updates.
    for (size_t i = 0; i < g.columns.size(); ++i) tree->setColumnWidth(int(i), g.columns[i].width);
    gw.columns = g.columns;
  }
  if (gw.rows != g.rows) {  // rebuilt lists (the debug UI's, ten times a second) keep their scroll
    const int scroll = tree->verticalScrollBar() ? tree->verticalScrollBar()->value() : 0;
    tree->clear();
    QList<QTreeWidgetItem*> items;
    for (const auto& row : g.rows) {
      auto* item = new QTreeWidgetItem;
      for (size_t c = 0; c < row.size(); ++c) item->setText(int(c), Q(row[c]));
      items << item;
    }
    // The items were made without a parent; the tree takes ownership of them here.
    tree->addTopLevelItems(items);
    gw.rows = g.rows;
    tree->verticalScrollBar()->setValue(scroll);
  }
  // With 5 rows, states 0 to 4 name a row, while -1 or 5 means no selection.
  QTreeWidgetItem* want = (g.state >= 0 && g.state < tree->topLevelItemCount()) ? tree->topLevelItem(g.state) : nullptr;
  const QList<QTreeWidgetItem*> sel = tree->selectedItems();
  if (!want && !sel.isEmpty()) tree->clearSelection();
  // Skipped when exactly the wanted row is selected already. After a rebuild nothing is selected,
  // so the row is chosen anew.
  if (want && (sel.size() != 1 || sel.front() != want)) {
    tree->clearSelection();
    want->setSelected(true);
    tree->setCurrentItem(want);
  }
}

void HostWindow::ApplyOptionGroup(QWidget* option, const GadgetRec& g) {
  auto* o = static_cast<QRadioButton*>(option);
  QButtonGroup*& group = optionGroups_[g.group];
  if (!group) group = new QButtonGroup(this);
  if (o->group() != group) {
    if (o->group()) o->group()->removeButton(o);
    group->addButton(o);
  }
  // The runtime's state is the truth, even "none selected", which an exclusive group refuses.
  if (o->isChecked() != (g.state != 0)) {
    group->setExclusive(false);
    o->setChecked(g.state != 0);
    group->setExclusive(true);
  }
}

void HostWindow::ApplyTabStops() {
  // As Qt's own radio groups: one stop per group, on the focused option, else the selected one,
  // else the first; the arrow keys move inside the group.
  for (auto& [number, group] : optionGroups_) {
    const QList<QAbstractButton*> buttons = group->buttons();
    if (buttons.isEmpty()) continue;
    QAbstractButton* stop = buttons.front();
    for (QAbstractButton* b : buttons)
      if (b->isChecked()) stop = b;
    for (QAbstractButton* b : buttons)
      if (b->hasFocus()) stop = b;
    for (QAbstractButton* b : buttons)
      b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

void HostWindow::ApplyMinimumSize(const WindowModel& m) {
  // A window the user may shrink still shows every gadget whole.
  int right = 1, bottom = 1;
  for (const GadgetRec& g : m.gadgets) {
    right = std::max(right, g.x + g.width);
    bottom = std::max(bottom, g.y + g.height);
  }
  if (!m.statusBars.empty()) bottom += kStatusBarHeight;
  setMinimumSize(std::min(right, m.width), std::min(bottom, m.height));
}

void HostWindow::keyPressEvent(QKeyEvent* event) {
  // Keys no gadget took, as a dialog takes them: Return presses the default button, Escape asks
  // to close.
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    auto it = gadgets_.find(defaultButton_);
    if (it != gadgets_.end() && it->second.widget && it->second.widget->isEnabled()) {
      static_cast<QPushButton*>(it->second.widget)->click();
      return;
    }
  }
  if (key == Qt::Key_Escape && (flags_ & WindowEscapeCloses)) {
    InjectCloseRequest(number_);
    return;
  }
  QWidget::keyPressEvent(event);
}

// Shows the first status bar of the model as a strip of labels along the bottom edge; further bars
// are not shown.
void HostWindow::ApplyStatusBars(const WindowModel& m) {
  if (m.statusBars.empty()) {
    // Deleting the strip deletes its child labels too, so the list of fields is only emptied.
    delete statusStrip_;
    statusStrip_ = nullptr;
    statusFields_.clear();
    return;
  }
  const StatusBarRec& bar = m.statusBars.front();
  if (!statusStrip_) {
    statusStrip_ = new QWidget(this);
    statusStrip_->setAutoFillBackground(true);
    statusStrip_->show();
  }
  statusStrip_->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
  while (statusFields_.size() > bar.texts.size()) {
    delete statusFields_.back();
    statusFields_.pop_back();
  }
  while (statusFields_.size() < bar.texts.size()) {
    statusFields_.push_back(new QLabel(statusStrip_));
    statusFields_.back()->show();
  }
  int x = 0;
  for (size_t i = 0; i < bar.texts.size(); ++i) {
    // A negative width takes the rest of the window: at 400 pixels with widths 100 and -1 the
    // second field starts at 100 and is 300 wide. Its label, inset 4 pixels on both sides, sits at
    // 104 and is 292 wide. bar.widths needs an entry for each text.
    const int w = bar.widths[i] < 0 ? std::max(width() - x, 0) : bar.widths[i];
    statusFields_[i]->setGeometry(x + 4, 0, std::max(w - 8, 0), kStatusBarHeight);
    if (statusFields_[i]->text() != Q(bar.texts[i])) statusFields_[i]->setText(Q(bar.texts[i]));
    x += w;
  }
}

void HostWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!shown_) return;
  uint64_t version = 0;
  std::shared_ptr<const detail::SurfaceFrame> frame = shown_->Current(&version);
  p.fillRect(rect(), palette().color(QPalette::Window));
  if (!frame) return;
  // The published pixels themselves, not a copy: a published frame is never written again, and
  // the image holds a reference that keeps it alive until Qt lets go of the image.
  auto* keep = new std::shared_ptr<const detail::SurfaceFrame>(frame);
  const QImage image(
      reinterpret_cast<const uchar*>(frame->bits), frame->width, frame->height, frame->width * 4,
      QImage::Format_RGB32,
      [](void* held) { delete static_cast<std::shared_ptr<const detail::SurfaceFrame>*>(held); },
      keep);
  // On a scaled desktop the frame is drawn at the device pixel ratio: at a whole ratio (2x) every
  // pixel becomes a sharp block, at a fractional one (1.5x) smoothing hides uneven pixel widths.
  const qreal ratio = devicePixelRatioF();
  p.setRenderHint(QPainter::SmoothPixmapTransform, ratio != std::floor(ratio));
  p.drawImage(QRectF(0, 0, frame->width, frame->height), image);
  if (shown_->presentedVersion.exchange(version) != version) shown_->presented.fetch_add(1);
}

void HostWindow::closeEvent(QCloseEvent* event) {
  // The program decides: the close box only asks.
  event->ignore();
  InjectCloseRequest(number_);
}

// Sends the outer frame's rectangle and the client area's origin, both in screen coordinates;
// their difference is the decoration's left and top size.
void HostWindow::ReportGeometry() {
  const QRect frame = frameGeometry();
  const QPoint client = mapToGlobal(QPoint(0, 0));
  ReportWindowGeometry(hwnd_, frame.x(), frame.y(), frame.width(), frame.height(), client.x(), client.y());
}

void HostWindow::moveEvent(QMoveEvent*) {
  // Moves made by Apply are skipped, as it reports the geometry itself at its end.
  if (applying_) return;
  // Remembered so that the next Apply moves the window only if the model asks for a different
  // place.
  appliedX_ = frameGeometry().x();
  appliedY_ = frameGeometry().y();
  ReportGeometry();
}

void HostWindow::resizeEvent(QResizeEvent*) {
  // Done even while applying, so the strip stays at the bottom edge; the fields inside are laid
  // out by ApplyStatusBars.
  if (statusStrip_) statusStrip_->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
  if (applying_) return;
  ReportGeometry();
  // Only a sizable window whose size differs from the last known one tells the program, so a
  // repeated event with the same size sends nothing.
  if ((flags_ & WindowSizingBorder) && (width() != appliedW_ || height() != appliedH_)) {
    appliedW_ = width();
    appliedH_ = height();
    InjectWindowResize(number_, width(), height());
  }
}

}  // namespace rt::qthost
