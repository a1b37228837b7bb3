/*
 * Event monitor window. The operator picks a network or serial source, starts and ends event
 * capture on the terminal control, and watches each delivered event as a line in a list. Start
 * reads and checks the source fields and calls StartEventCapture. Only on success does it disable
 * Start and enable End. End and closing the window both stop the capture. Events arrive through
 * OnEventXML, go through eventLine, and are appended to the EventListModel. The model's row
 * insertions scroll the list to the bottom.
 */
#include "events/eventwindow.h"

#include "events/eventline.h"
#include "events/eventlistmodel.h"
#include "frame/numberfield.h"
#include "sysinfo/ipaddress.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <limits>

namespace kelvara::events {

namespace {
// Source kinds, passed as the first argument of StartEventCapture.
constexpr qint32 kNetwork = 0;
constexpr qint32 kSerial = 1;

// The range the Port Number field accepts. A value outside it is refused with the field reader's
// text.
constexpr frame::NumberRange kPorts{1, 65535};
// Never shown. Its measured pixel width sets the window's starting width.
const QString kUsualLongestLine = QStringLiteral(
    "2024-12-31 23:59:59 [TC2960:255] Time Log, User ID=99999999, AttendanceStatus=OvertimeOff, "
    "VerificationMode=FP+Card+Password, AntipassStatus=AntipassOut, Photo=Yes");
// Any positive rate is accepted, including one typed into the editable combo that is not in its
// list.
constexpr frame::NumberRange kBaudrates{1, std::numeric_limits<qint32>::max()};
} // namespace

EventWindow::EventWindow(const frame::ToolContext &context, QWidget *parent)
    : ToolWindow(context, QStringLiteral("frmEvent"), QStringLiteral("Event Monitor"), parent),
      m_model(new EventListModel(this))
{
    auto *grid = new QGridLayout(this);
    m_network = named<QRadioButton>(this, "optNetworkDevice", QStringLiteral("Network Device"));
    auto *serial = named<QRadioButton>(this, "optSerialDevice", QStringLiteral("Serial Device"));
    grid->addWidget(m_network, 0, 0);
    grid->addWidget(serial, 0, 1);

    auto *network = named<QGroupBox>(this, "Frame2");
    auto *networkGrid = new QGridLayout(network);
    networkGrid->addWidget(named<QLabel>(network, "lblIPAddress", QStringLiteral("Source IP :")), 0, 0);
    m_sourceIp = named<QLineEdit>(network, "txtSrcIP", QStringLiteral("0.0.0.0"));
    networkGrid->addWidget(m_sourceIp, 0, 1);
    networkGrid->addWidget(named<QLabel>(network, "lblPortNo", QStringLiteral("Port Number :")), 1, 0);
    m_port = named<QLineEdit>(network, "txtPortNo", QStringLiteral("5005"));
    networkGrid->addWidget(m_port, 1, 1);
    grid->addWidget(network, 1, 0);

    auto *line = named<QGroupBox>(this, "Frame3");
    auto *lineGrid = new QGridLayout(line);
    lineGrid->addWidget(named<QLabel>(line, "lblComPort", QStringLiteral("ComPort :")), 0, 0);
    m_comPort = named<QComboBox>(line, "cmbComPort");
    // Offers COM1 to COM8. Start sends the index plus one as the address.
    for (int port = 1; port <= 8; ++port)
        m_comPort->addItem(QStringLiteral("COM%1").arg(port));
    lineGrid->addWidget(m_comPort, 0, 1);
    lineGrid->addWidget(named<QLabel>(line, "lblBaudrate", QStringLiteral("Baudrate :")), 1, 0);
    m_baudrate = named<QComboBox>(line, "cmbBaudrate");
    // Editable so that a rate missing from the list can be typed; Start reads the current text,
    // not the selected item.
    m_baudrate->setEditable(true);
    m_baudrate->addItems({QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                          QStringLiteral("57600"), QStringLiteral("115200")});
    lineGrid->addWidget(m_baudrate, 1, 1);
    grid->addWidget(line, 1, 1);

    m_start = named<QPushButton>(this, "cmdStart", QStringLiteral("Start Monitor"));
    m_end = named<QPushButton>(this, "cmdEnd", QStringLiteral("End Monitor"));
    auto *clear = named<QPushButton>(this, "cmdClear", QStringLiteral("Clear"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_end);
    buttons->addWidget(clear);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 0, 1, 2);

    m_list = named<QListView>(this, "lstEvents");
    m_list->setModel(m_model);
    // A line is as long as its event makes it: sized line by line, never elided, and scrolled sideways
    // when longer than the window is wide.
    m_list->setUniformItemSizes(false);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->addWidget(m_list, 3, 0, 1, 2);
    grid->setRowStretch(3, 1);
    // Wide enough for the longest lines of usual events (a punch with all its fields, about 140 characters)
    // without scrolling.
    // On a screen narrower than that the window takes the screen's width and the list scrolls sideways.
    const int lineWidth = m_list->fontMetrics().horizontalAdvance(kUsualLongestLine) + 16;
    // Adds the list frame on both sides, room for a vertical scroll bar and the layout margins,
    // then clamps the result to the available screen width.
    int width = lineWidth + 2 * m_list->frameWidth() +
                m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list) +
                grid->contentsMargins().left() + grid->contentsMargins().right();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width());
    resize(width, 480);

    // Only the network button is connected. showSource receives its checked state: true enables
    // the network fields, false the serial ones.
    connect(m_network, &QRadioButton::toggled, this, &EventWindow::showSource);
    connect(m_start, &QPushButton::clicked, this, &EventWindow::startMonitor);
    connect(m_end, &QPushButton::clicked, this, &EventWindow::endMonitor);
    // Clear empties the model only and leaves any running capture alone.
    connect(clear, &QPushButton::clicked, m_model, &EventListModel::clear);
    // Keeps the newest line in view while it arrives.
    connect(m_model, &QAbstractItemModel::rowsInserted, m_list, &QListView::scrollToBottom);

    m_comPort->setCurrentIndex(0);
    m_baudrate->setCurrentText(QStringLiteral("115200"));
    // The window opens on the network source, with Start enabled and End disabled.
    m_network->setChecked(true);
    showSource(true);
    setCapturing(false);
}

void EventWindow::OnEventXML(const QString &eventXml)
{
    // An event that gives no line is dropped without a message.
    if (const auto line = eventLine(control(), eventXml))
        m_model->append(*line);
}

void EventWindow::startMonitor()
{
    qint32 kind = kNetwork;
    qint32 address = 0;
    std::optional<qint32> rate;
    if (m_network->isChecked()) {
        // For a network source, the address is the source IP converted to a number.
        address = sysinfo::IPToLong(m_sourceIp->text());
        const frame::FieldNumber port =
            frame::readNumberField(m_port->text(), QStringLiteral("Port Number"), kPorts);
        if (!port) {
            messageBox(QMessageBox::Warning, port.refusal);
            return;
        }
        // The port travels in rate, the same argument that carries the baud rate on the serial
        // path.
        rate = port.value;
    } else {
        kind = kSerial;
        // COM1 is index 0 and is sent as 1.
        address = m_comPort->currentIndex() + 1;
        rate =
            frame::readNumberField(m_baudrate->currentText(), QStringLiteral("Baudrate"), kBaudrates).value;
        // Any refusal of the baud text gets this one fixed message rather than the field reader's
        // text.
        if (!rate) {
            messageBox(QMessageBox::Warning, QStringLiteral("Incorrect Baudrate!"));
            return;
        }
    }
    // On failure the buttons stay as they were, so Start can be pressed again.
    if (!control().StartEventCapture(kind, address, rate.value_or(0))) {
        messageBox(QMessageBox::Warning, QStringLiteral("Cannot start Event capture!"));
        return;
    }
    setCapturing(true);
}

void EventWindow::endMonitor()
{
    // The buttons switch back before the stop call is made.
    setCapturing(false);
    control().StopEventCapture();
}

void EventWindow::showSource(bool network)
{
    m_sourceIp->setEnabled(network);
    m_port->setEnabled(network);
    m_comPort->setEnabled(!network);
    m_baudrate->setEnabled(!network);
}

void EventWindow::setCapturing(bool capturing)
{
    m_start->setEnabled(!capturing);
    m_end->setEnabled(capturing);
}

// StopEventCapture runs on close even when no capture was ever started.
void EventWindow::closeEvent(QCloseEvent *event)
{
    // The capture ends with the window; opening it again finds it stopped, with Start to press.
    endMonitor();
    ToolWindow::closeEvent(event);
}

} // namespace kelvara::events
