/*
 * Lays out the "Screen Saver Settings" window and runs each button's request through runCommand.
 * Customer names and the sleep message are read and written as XML requests, and the glyph size is
 * asked of the terminal. Before any command runs, setting the sleep message checks the font
 * fields, the message's length and whether a font can draw it. It then asks for the glyph size
 * again and sends the message as glyphs rendered at that size. A reply that fails to parse is
 * reported as a success carrying a parse-error text, and a refused request as a failure.
 */
#include "personalise/screensaverwindow.h"

#include "frame/numberfield.h"
#include "personalise/screensaverrequests.h"
#include "seams/dialogs.h"
#include "terminal/glyphs.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <array>
#include <variant>

namespace kelvara::personalise {

using terminal::CommandOutcome;
using terminal::TermCtl;

namespace {
constexpr qint32 kNameLimit = 128;
// The sleep message has one limit, used both when it is read back and when its length is checked
// before sending.
constexpr qint32 kSleepMessageLimit = terminal::kMaxGlyphMessage;

// The face the glyphs are drawn in, as the terminal control will be told (its size does not matter for
// whether a character can be drawn).
terminal::GlyphFont glyphFont()
{
    // Only the face is set; the other members keep GlyphFont's defaults.
    terminal::GlyphFont font;
    font.faceName = kGlyphFaceName;
    return font;
}

// Sends a request without elements of its own; false when it could not be built or the terminal refused.
bool ask(TermCtl &ctl, QString &xml, const QString &request, qint32 terminal)
{
    // A request that could not be built is never executed. Callers parse xml after this call, so
    // the reply is read from the same string.
    return startRequest(ctl, xml, request, terminal) && ctl.ExecuteXmlCommand(xml);
}

// The glyph size the terminal asks for, or what to show when there is none.
std::variant<QSize, CommandOutcome> askGlyphSize(TermCtl &ctl, qint32 terminal)
{
    QString xml;
    // A refused request gives a failure with no text of its own.
    if (!ask(ctl, xml, QStringLiteral("GetSleepMsgGlyphSize"), terminal))
        return CommandOutcome::failure();
    const auto width = parsedInt(ctl, xml, QStringLiteral("Width"));
    const auto height = parsedInt(ctl, xml, QStringLiteral("Height"));
    // A reply lacking either element gives a success with the parse-error text, so the caller
    // returns early and the glyph fields keep their text.
    if (!width || !height)
        return CommandOutcome::success(QStringLiteral("GetSleepMsgGlyphSize - XML Parse Error!"));
    return QSize(*width, *height);
}
} // namespace

ScreenSaverWindow::ScreenSaverWindow(const frame::ToolContext &context, QWidget *parent)
    : ToolWindow(context, QStringLiteral("frmScreenSaver"), QStringLiteral("Screen Saver Settings"), parent)
{
    auto *grid = new QGridLayout(this);
    int row = 0;
    // Each field puts its label in column 0 and its edit across columns 1 and 2, then moves to the
    // next row. addButton uses the current row, so the ++row after a pair of buttons gives them a
    // row of their own.
    const auto field = [&](const char *labelName, const char *label, const char *name, const QString &text) {
        grid->addWidget(named<QLabel>(this, labelName, QString::fromLatin1(label)), row, 0);
        auto *edit = named<QLineEdit>(this, name, text);
        grid->addWidget(edit, row++, 1, 1, 2);
        return edit;
    };
    const auto addButton = [&](const char *name, const char *caption, void (ScreenSaverWindow::*handler)(),
                               int column) {
        grid->addWidget(button(name, QString::fromLatin1(caption), handler), row, column);
    };
    m_company = field("lblCompanyName", "Company Name:", "txtCompanyName", QString());
    m_customer = field("lblCustomerName", "Customer Name:", "txtCustomerName", QString());
    addButton("cmdGetCustomerInfo", "Get Customer Info", &ScreenSaverWindow::getCustomerInfo, 1);
    addButton("cmdSetCustomerInfo", "Set Customer Info", &ScreenSaverWindow::setCustomerInfo, 2);
    ++row;
    m_sleepMessage = field("lblSleepMsg", "Sleep Message:", "txtSleepMsg", QString());
    addButton("cmdGetSleepMsg", "Get Sleep Message", &ScreenSaverWindow::getSleepMessage, 1);
    addButton("cmdSetSleepMsg", "Set Sleep Message", &ScreenSaverWindow::setSleepMessage, 2);
    ++row;
    m_glyphWidth = field("Label1", "Glyph Width:", "txtGlyphWidth", QString());
    m_glyphHeight = field("Label2", "Glyph Height:", "txtGlyphHeight", QString());
    addButton("cmdGetGlyphSize", "Get Glyph Size", &ScreenSaverWindow::getGlyphSize, 2);
    ++row;
    // The font fields start at 20, 11 and 700, all inside the ranges that setSleepMessage checks.
    m_fontHeight = field("Label3", "Font Height:", "txtFontHeight", QStringLiteral("20"));
    m_fontWidth = field("Label4", "Font Width:", "txtFontWidth", QStringLiteral("11"));
    m_fontWeight = field("Label5", "Font Weight:", "txtFontWeight", QStringLiteral("700"));
    m_italic = named<QCheckBox>(this, "chkItalic", QStringLiteral("Italic"));
    m_underline = named<QCheckBox>(this, "chkUnderline", QStringLiteral("Underline"));
    m_strikeOut = named<QCheckBox>(this, "chkStrikeOut", QStringLiteral("StrikeOut"));
    grid->addWidget(m_italic, row, 0);
    grid->addWidget(m_underline, row, 1);
    grid->addWidget(m_strikeOut, row++, 2);
    m_debugOut = named<QCheckBox>(this, "chkDebugOut", QStringLiteral("DebugOut"));
    // The classic default was C:\temp.bmp; here the same file in the system's temporary folder.
    m_debugFile =
        named<QLineEdit>(this, "txtDebugOutputFile", QDir::temp().filePath(QStringLiteral("temp.bmp")));
    grid->addWidget(m_debugOut, row, 0);
    grid->addWidget(m_debugFile, row, 1);
    addButton("cmdDebugOutFileBrowse", "...", &ScreenSaverWindow::browseDebugFile, 2);
    ++row;
    auto *message = named<QLabel>(this, "lblMessage", QStringLiteral("Message"));
    message->setWordWrap(true);
    grid->addWidget(message, row, 0, 1, 2);
    setMessageLabel(message);
    grid->addWidget(button<ScreenSaverWindow>("cmdExit", QStringLiteral("Exit")), row, 2);
}

void ScreenSaverWindow::getCustomerInfo()
{
    runCommand({.operation = [this](TermCtl &ctl, qint32 terminal) {
        QString xml;
        if (!ask(ctl, xml, QStringLiteral("GetCustomerInfo"), terminal))
            return CommandOutcome::failure();
        QString company, customer;
        // Both names are read with the kNameLimit limit. A parse error in the company name returns
        // before the customer name is tried, and neither edit changes unless both parse.
        if (!ctl.XmlParseStringEx(xml, QStringLiteral("CompanyName"), company, kNameLimit))
            return CommandOutcome::success(
                QStringLiteral("GetCustomerInfo(Company Name) - XML Parse Error!"));
        if (!ctl.XmlParseStringEx(xml, QStringLiteral("CustomerName"), customer, kNameLimit))
            return CommandOutcome::success(
                QStringLiteral("GetCustomerInfo(Customer Name) - XML Parse Error!"));
        m_company->setText(company);
        m_customer->setText(customer);
        return CommandOutcome::success(QStringLiteral("GetCustomerInfo OK"));
    }});
}

void ScreenSaverWindow::setCustomerInfo()
{
    const QString company = m_company->text();
    const QString customer = m_customer->text();
    // The terminal would keep the first name and refuse the second, or cut them; refused here instead.
    for (const auto &[text, field] :
         {std::pair{company, "Company Name"}, std::pair{customer, "Customer Name"}}) {
        const QString refusal = frame::lengthRefusal(text, QString::fromLatin1(field), kNameLimit);
        if (!refusal.isEmpty()) {
            showMessage(refusal);
            return;
        }
    }
    // The texts are captured by value when the button is pressed, so edits made while the command
    // runs are not sent.
    runCommand({.operation = [company, customer](TermCtl &ctl, qint32 terminal) {
        // A name XML cannot carry fails here, before anything half-built is sent.
        QString xml;
        const bool ok = startRequest(ctl, xml, QStringLiteral("SetCustomerInfo"), terminal) &&
                        ctl.XmlAddStringEx(xml, QStringLiteral("CompanyName"), company) &&
                        ctl.XmlAddStringEx(xml, QStringLiteral("CustomerName"), customer) &&
                        ctl.ExecuteXmlCommand(xml);
        return CommandOutcome::of(ok, QStringLiteral("SetCustomerInfo OK"));
    }});
}

void ScreenSaverWindow::getGlyphSize()
{
    runCommand({.operation = [this](TermCtl &ctl, qint32 terminal) {
        const auto size = askGlyphSize(ctl, terminal);
        // The variant holds either the size or the outcome to show. A failure or parse error is
        // returned as it is, and the glyph fields keep their old text.
        if (const auto *outcome = std::get_if<CommandOutcome>(&size))
            return *outcome;
        m_glyphWidth->setText(QString::number(std::get<QSize>(size).width()));
        m_glyphHeight->setText(QString::number(std::get<QSize>(size).height()));
        return CommandOutcome::success(QStringLiteral("GetSleepMsgGlyphSize OK"));
    }});
}

void ScreenSaverWindow::getSleepMessage()
{
    runCommand({.operation = [this](TermCtl &ctl, qint32 terminal) {
        QString xml;
        if (!ask(ctl, xml, QStringLiteral("GetSleepMessage"), terminal))
            return CommandOutcome::failure();
        QString message;
        if (!ctl.XmlParseStringEx(xml, QStringLiteral("SleepMessage"), message, kSleepMessageLimit))
            return CommandOutcome::success(QStringLiteral("GetSleepMessage - XML Parse Error!"));
        m_sleepMessage->setText(message);
        return CommandOutcome::success(QStringLiteral("GetSleepMessage OK"));
    }});
}

void ScreenSaverWindow::setSleepMessage()
{
    const QString message = m_sleepMessage->text();
    const struct
    {
        QLineEdit *edit;
        const char *field;
        frame::NumberRange range;
    } numbers[] = {{m_fontHeight, "Font Height", kFontHeights},
                   {m_fontWidth, "Font Width", kFontWidths},
                   {m_fontWeight, "Font Weight", kFontWeights}};
    // values follows the order of numbers: height, width, weight, the same order as the first
    // three members of FontFields. The first field that is not a number or is outside its range
    // stops with its refusal.
    std::array<qint32, 3> values{};
    for (size_t i = 0; i < values.size(); ++i) {
        const auto number = frame::readNumberField(numbers[i].edit->text(),
                                                   QLatin1StringView(numbers[i].field), numbers[i].range);
        if (!number) {
            showMessage(number.refusal);
            return;
        }
        values[i] = *number;
    }
    // Refused here, before the terminal is asked anything: the renderer would refuse it after the glyph
    // size was read, or draw an empty box where the character should be.
    QString refusal = frame::lengthRefusal(message, QStringLiteral("Sleep Message"), kSleepMessageLimit);
    // The drawability check runs only on a message of allowed length, so a single refusal is
    // shown.
    if (refusal.isEmpty()) {
        if (const auto missing = terminal::firstUndrawable(message, glyphFont()))
            refusal = QStringLiteral("Sleep Message: no installed font can draw %1; nothing was sent.")
                          .arg(terminal::characterName(*missing));
    }
    if (!refusal.isEmpty()) {
        showMessage(refusal);
        return;
    }
    // Built in declaration order: the three numbers, the three style boxes, then the DebugOut box
    // and its path.
    const FontFields font{values[0],
                          values[1],
                          values[2],
                          m_italic->isChecked(),
                          m_underline->isChecked(),
                          m_strikeOut->isChecked(),
                          m_debugOut->isChecked(),
                          m_debugFile->text()};
    // message and font are copies taken when the button was pressed.
    runCommand({.operation = [this, message, font](TermCtl &ctl, qint32 terminal) {
        // The glyphs must have the size this terminal shows, whatever the glyph fields say.
        const auto size = askGlyphSize(ctl, terminal);
        if (const auto *outcome = std::get_if<CommandOutcome>(&size))
            return *outcome;
        // The size from the reply is used only for rendering and is not written into the glyph
        // fields.
        const QSize glyph = std::get<QSize>(size);
        showMessage(QStringLiteral("GetSleepMsgGlyphSize OK"));
        // Glyphs that cannot be rendered (a size or message the renderer refuses) stop the request
        // before a message without glyphs reaches the terminal.
        QString description, xml;
        // The description is built before the request. Any step that fails returns a failure, and
        // nothing after it is executed.
        if (!fontDescription(ctl, font, description) ||
            !startRequest(ctl, xml, QStringLiteral("SetSleepMessage"), terminal) ||
            !ctl.XmlAddMessageGlyphs(xml, message, glyph.width(), glyph.height(), description) ||
            !ctl.ExecuteXmlCommand(xml))
            return CommandOutcome::failure();
        return CommandOutcome::success(QStringLiteral("SetSleepMessage OK"));
    }});
}

void ScreenSaverWindow::browseDebugFile()
{
    const QString file =
        seams::Dialogs::saveFileName(this, QStringLiteral("DebugOut"), QStringLiteral("Bitmap (*.bmp)"));
    // An empty result leaves the path unchanged.
    if (!file.isEmpty())
        m_debugFile->setText(file);
}

} // namespace kelvara::personalise
