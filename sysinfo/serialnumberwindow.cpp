/*
 * A tool window that reads the terminal's serial number, product code and backup number, each into
 * a read-only field with its own button. One lambda builds every row and returns its label, field
 * and button; the backup row is built but hidden. Each button hands read a function that asks
 * TermCtl for one value. read clears the field, runs that function through runCommand and writes
 * the value into the field only on success.
 */
#include "sysinfo/serialnumberwindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kelvara::sysinfo {

using terminal::CommandOutcome;
using terminal::TermCtl;

SerialNumberWindow::SerialNumberWindow(const frame::ToolContext &context, QWidget *parent)
    : ToolWindow(context, QStringLiteral("frmSerialNo"), QStringLiteral("Serial Number"), parent)
{
    auto *grid = new QGridLayout(this);
    // Builds one grid row r and returns its widgets as a tuple, so the structured bindings below
    // can reach each one for connecting or hiding.
    const auto row = [&](int r, const char *labelName, const char *caption, const char *fieldName,
                         const char *buttonName, const char *buttonCaption) {
        auto *label = named<QLabel>(this, labelName, QString::fromLatin1(caption));
        auto *field = named<QLineEdit>(this, fieldName, QString());
        field->setReadOnly(true);
        auto *button = named<QPushButton>(this, buttonName, QString::fromLatin1(buttonCaption));
        grid->addWidget(label, r, 0);
        grid->addWidget(field, r, 1);
        grid->addWidget(button, r, 2);
        return std::tuple{label, field, button};
    };
    const auto [serialLabel, serialField, serialButton] =
        row(0, "lblSerialNo", "Serial Number :", "txtSerialNo", "cmdGetSerialNumber", "Get SerialNumber");
    const auto [productLabel, productField, productButton] =
        row(1, "Label1", "Product Code :", "txtProductCode", "cmdGetProductCode", "Get ProductCode");
    const auto [backupLabel, backupField, backupButton] =
        row(2, "lblBackuplNo", "Backup Number :", "txtBackupNo", "cmdGetBackupNumber", "Get BackupNumber");
    // The backup widgets are hidden, but their button is still connected below.
    for (QWidget *hidden : {static_cast<QWidget *>(backupLabel), static_cast<QWidget *>(backupField),
                            static_cast<QWidget *>(backupButton)})
        hidden->hide();

    auto *exit = named<QPushButton>(this, "cmdExit", QStringLiteral("Exit"));
    grid->addWidget(exit, 3, 2);
    auto *message = named<QLabel>(this, "lblMessage", QStringLiteral("Message"));
    message->setWordWrap(true);
    grid->addWidget(message, 4, 0, 1, 3);
    setMessageLabel(message);

    connect(serialButton, &QPushButton::clicked, this, [this, field = serialField] {
        read(field, [](TermCtl &ctl, qint32 terminal) -> std::optional<QString> {
            QString serial;
            return ctl.GetSerialNumber(terminal, serial) ? std::optional(serial) : std::nullopt;
        });
    });
    connect(productButton, &QPushButton::clicked, this, [this, field = productField] {
        read(field, [](TermCtl &ctl, qint32 terminal) -> std::optional<QString> {
            QString code;
            return ctl.GetProductCode(terminal, code) ? std::optional(code) : std::nullopt;
        });
    });
    connect(backupButton, &QPushButton::clicked, this, [this, field = backupField] {
        read(field, [](TermCtl &ctl, qint32 terminal) -> std::optional<QString> {
            // The number itself is the result, and zero counts as failure, so a backup number of 0
            // is reported as a failed read.
            const qint32 backup = ctl.GetBackupNumber(terminal);
            return backup != 0 ? std::optional(QString::number(backup)) : std::nullopt;
        });
    });
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
}

void SerialNumberWindow::read(QLineEdit *field, const Read &readValue)
{
    // prepare clears the field before the operation runs, so a failed read leaves the field empty
    // instead of showing an older value.
    runCommand({.busyText = QStringLiteral("Waiting..."),
                .prepare = [field] { field->clear(); },
                .operation =
                    [field, &readValue](TermCtl &ctl, qint32 terminal) {
                        const std::optional<QString> value = readValue(ctl, terminal);
                        if (!value)
                            return CommandOutcome::failure();
                        // Only a successful read writes the field.
                        field->setText(*value);
                        return CommandOutcome::success(QStringLiteral("Success"));
                    }});
}

} // namespace kelvara::sysinfo
