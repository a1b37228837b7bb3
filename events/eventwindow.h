#pragma once

// frmEvent, "Event Monitor": lists the events terminals push to this PC, over the network or a serial
// line. The capture runs in the terminal control but needs no terminal connection and no terminal number,
// so it never claims the terminal. Events reach the window through OnEventXML, which the program calls
// for every event of the control (creating the window hidden first when needed).

#include "frame/toolwindow.h"

class QComboBox;
class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;

namespace kelvara::events {

class EventListModel;

class EventWindow : public frame::ToolWindow
{
    Q_OBJECT

public:
    explicit EventWindow(const frame::ToolContext &context, QWidget *parent = nullptr);

    EventListModel *model() const { return m_model; }

public Q_SLOTS:
    void OnEventXML(const QString &eventXml);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void startMonitor();
    void endMonitor();
    void showSource(bool network);
    void setCapturing(bool capturing);

    EventListModel *m_model;
    QRadioButton *m_network = nullptr;
    QLineEdit *m_sourceIp = nullptr;
    QLineEdit *m_port = nullptr;
    QComboBox *m_comPort = nullptr;
    QComboBox *m_baudrate = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_end = nullptr;
    QListView *m_list = nullptr;
};

} // namespace kelvara::events
