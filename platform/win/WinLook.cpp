#include "platform/win/WinLook.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {

// Fusion, with the drop-down lists of combo boxes opened below the box as a list of at most
// the box's visible-item count, with a scroll bar beyond it (Fusion's own popup shows every
// item and may fill the screen).
class TStandardStyle : public QProxyStyle {
public:
    TStandardStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void ApplyStandardLook()
{
    QApplication::setStyle(new TStandardStyle);
    SubstituteStandardFonts();
    QApplication::setFont(QFont("DejaVu Sans", 8));
}

void UseCNumberFormatsInControls()
{
    QLocale::setDefault(QLocale::c());
}
