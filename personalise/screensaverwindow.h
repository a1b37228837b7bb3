#pragma once

// frmScreenSaver, "Screen Saver Settings": the terminal's sleep message (sent as glyphs rendered on this
// PC in the described font, at the glyph size the terminal asks for) and its company and customer names.
// Every button is one XML request (two for "Set Sleep Message": the glyph size first).

#include "frame/toolwindow.h"

class QCheckBox;
class QLineEdit;

namespace kelvara::personalise {

class ScreenSaverWindow : public frame::ToolWindow
{
    Q_OBJECT

public:
    explicit ScreenSaverWindow(const frame::ToolContext &context, QWidget *parent = nullptr);

private:
    void getCustomerInfo();
    void setCustomerInfo();
    void getGlyphSize();
    void getSleepMessage();
    void setSleepMessage();
    void browseDebugFile();

    QLineEdit *m_company = nullptr;
    QLineEdit *m_customer = nullptr;
    QLineEdit *m_sleepMessage = nullptr;
    QLineEdit *m_glyphWidth = nullptr;
    QLineEdit *m_glyphHeight = nullptr;
    QLineEdit *m_fontHeight = nullptr;
    QLineEdit *m_fontWidth = nullptr;
    QLineEdit *m_fontWeight = nullptr;
    QCheckBox *m_italic = nullptr;
    QCheckBox *m_underline = nullptr;
    QCheckBox *m_strikeOut = nullptr;
    QCheckBox *m_debugOut = nullptr;
    QLineEdit *m_debugFile = nullptr;
};

} // namespace kelvara::personalise
