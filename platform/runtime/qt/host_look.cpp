#include "runtime/qt/host_look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QProxyStyle>
#include <QStyleFactory>

namespace rt::qthost {
namespace {

class HostStyle : public QProxyStyle {
 public:
  HostStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // Fusion puts 6 pixels between an option's mark and its text; "30 fps" gets 50 pixels in all.
    if (metric == PM_RadioButtonLabelSpacing || metric == PM_CheckBoxLabelSpacing) return 4;
    // List cells keep 2 pixels a side instead of 3: a 64-bit address (up to 15 digits) then fits
    // the 80 pixels of the debug list's "Handle" column.
    if (metric == PM_FocusFrameHMargin) return 1;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

QFont HostFont() {
  // Registered once; fontconfig may know the family too, but the file is what we measured.
  static const bool loaded = QFontDatabase::addApplicationFont(kHostFontFile) >= 0;
  (void)loaded;
  QFont font(kHostFontFamily);
  font.setPixelSize(kHostFontPixels);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

void ApplyHostLook() {
  QApplication::setStyle(new HostStyle);
  QApplication::setFont(HostFont());
}

}  // namespace rt::qthost
