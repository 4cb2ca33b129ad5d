/*
 * Non-modal dialog that downloads calibration parameter files to the selected benches or uploads
 * them from the benches, through a TParamTransfer. The nested Output adapter turns the transfer's
 * requests into bench sends, timer control, dialog text and message boxes. The dialog feeds its
 * own clicks, timer ticks and the bench events it is handed back into the transfer. The bench
 * check boxes set the transfer's BenchWanted flags, and the file rows set its ParamFilePath
 * entries, which OKBtnClick settles just before Start.
 */
#include "calload1.h"

#include "bench.h"
#include "dialogs.h"
#include "form_timer.h"
#include "paths.h"
#include "radio_group.h"
#include "ui_util.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The transfer's requests go to the bench connections, its boxes to the controls.
class TFCalLoad1::Output : public IParamTransferOutput {
public:
    // Holds a reference to the dialog, so the adapter must not outlive it; as a nested class it
    // may reach the dialog's private members.
    explicit Output(TFCalLoad1& screen) : m_s(screen) {}
    // b indexes m_benches with no range check, so the transfer has to pass an index inside the
    // bench set.
    void LoadParameter(int b, uint16_t n) override { m_s.m_benches[b].SendLoadFlashParameter(n); }
    void ReadParameter(int b, uint16_t n) override { m_s.m_benches[b].SendReadFlashParameter(n); }
    // The send's result is returned, so the transfer learns when a value could not be sent.
    bool WriteParameter(int b, uint16_t n, const QByteArray& v) override {
        return m_s.m_benches[b].SendWriteFlashParameter(n, v);
    }
    void StoreParameter(int b, uint16_t n) override { m_s.m_benches[b].SendStoreFlashParameter(n); }
    // Restarts the dialog's single timer with the transfer's interval; each timeout reaches the
    // transfer as a Tick through Timer1Timer.
    void StartTimer(int ms) override {
        m_s.Timer1->SetInterval(ms);
        m_s.Timer1->Start();
    }
    void StopTimer() override { m_s.Timer1->Stop(); }
    void ShowState(const QString& text) override { m_s.Edit1->setText(text); }
    void ShowParam(const QString& text) override { m_s.Edit2->setText(text); }
    void SetStartEnabled(bool enabled) override { m_s.OKBtn->setEnabled(enabled); }
    // The file name is not shown: every file gets the same question, and a refusal returns false.
    bool ConfirmOverwrite(const QString&) override {
        return Dialogs().Confirm(QStringLiteral("File Exists! Overwrite?"), QStringLiteral("Confirm"));
    }
    // Without a ParameterName lookup installed, every parameter gets an empty name.
    QString ParameterName(int number) const override {
        return m_s.ParameterName ? m_s.ParameterName(number) : QString();
    }
    void ReportProblem(const QString& text) override {
        Dialogs().Message(text, QStringLiteral("Information"), IDialogs::Icon::Error);
    }

private:
    TFCalLoad1& m_s;
};

// The transfer is built on *m_output, so m_output has to be declared, and therefore constructed,
// before m_transfer.
TFCalLoad1::TFCalLoad1(TBenchSet& benches, const IActivationBoxes& boxes, QWidget* parent)
    : QDialog(parent), m_benches(benches), m_boxes(boxes), m_output(std::make_unique<Output>(*this)),
      m_transfer(*m_output) {
    setObjectName(QStringLiteral("FCalLoad1"));
    setWindowTitle(QStringLiteral("Cal Load1"));
    setModal(false);

    auto* benchBox = new QGroupBox(QStringLiteral("Bench"), this);
    benchBox->setObjectName(QStringLiteral("GrpBench"));
    auto* grid = new QGridLayout(benchBox);
    // Row i holds bench i's check box, its Open File button and the edit showing its file; the
    // boxes stay disabled until RefreshBenchSelector finds the bench's box active.
    for (int i = 0; i < 4; ++i) {
        BB[i] = new QCheckBox(QString::number(i + 1), benchBox);
        BB[i]->setObjectName(QStringLiteral("BB%1").arg(i + 1));
        BB[i]->setEnabled(false);
        Button[i] = new QPushButton(QStringLiteral("Open File %1").arg(i + 1), benchBox);
        Button[i]->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        FileEdit[i] = new QLineEdit(benchBox);
        FileEdit[i]->setObjectName(QStringLiteral("File%1Edit").arg(i + 1));
        FileEdit[i]->setMinimumWidth(160);
        grid->addWidget(BB[i], i, 0);
        grid->addWidget(Button[i], i, 1);
        grid->addWidget(FileEdit[i], i, 2);
        connect(BB[i], &QCheckBox::clicked, this, &TFCalLoad1::BB1Click);
        // The row index is captured, so one slot serves all four buttons.
        connect(Button[i], &QPushButton::clicked, this, [this, i] { OpenFileClick(i); });
    }

    // Upload starts selected; OKBtnClick compares ItemIndex against the same ItemUpload constant.
    DownloadUploadRG = new TRadioGroup(
        QStringLiteral("DownloadUploadRG"), QStringLiteral("Download to Bench/ Upload from Bench"),
        {QStringLiteral("Download"), QStringLiteral("Upload")}, ItemUpload, this, 2);
    // Builds one titled group holding a single line edit, sets the member through the
    // pointer-to-pointer and returns the group for the layout.
    auto labelled = [this](const char* name, const QString& title, QLineEdit** edit, const QString& text,
                           bool readOnly) {
        auto* box = new QGroupBox(title, this);
        auto* l = new QVBoxLayout(box);
        *edit = new QLineEdit(text, box);
        (*edit)->setObjectName(QLatin1String(name));
        (*edit)->setReadOnly(readOnly);
        l->addWidget(*edit);
        return box;
    };
    // Last Parameter starts at 500 and is handed to the transfer on each Start, which may rewrite
    // it.
    QGroupBox* last = labelled("NumParamEdit", QStringLiteral("Last Parameter"), &NumParamEdit,
                               QStringLiteral("500"), false);
    QGroupBox* param = labelled("Edit2", QStringLiteral("Parameter"), &Edit2, QString(), true);
    QGroupBox* state = labelled("Edit1", QStringLiteral("Process State"), &Edit1, QString(), true);

    OKBtn = new QPushButton(QStringLiteral("Start"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = new QPushButton(QStringLiteral("Help"), this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &TFCalLoad1::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TFCalLoad1::CancelBtnClick);

    Timer1 = new TFormTimer(TParamTransfer::StepIntervalMs, this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &TFormTimer::Timeout, this, &TFCalLoad1::Timer1Timer);

    auto* row = new QHBoxLayout;
    row->addWidget(last);
    row->addWidget(param);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(HelpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(benchBox);
    layout->addWidget(DownloadUploadRG);
    layout->addLayout(row);
    layout->addWidget(state);
    layout->addLayout(buttons);
    resize(460, 400);
}

TFCalLoad1::~TFCalLoad1() = default;

void TFCalLoad1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOn(this, parentWidget());
}

// A usable bench is checked again on every refresh, but an unusable one keeps its check mark;
// BB1Click then leaves it out because it is disabled.
void TFCalLoad1::RefreshBenchSelector() {
    for (int i = 0; i < 4; ++i) {
        const bool usable = m_boxes.BenchBoxActive(i);
        BB[i]->setEnabled(usable);
        if (usable) BB[i]->setChecked(true);
    }
    BB1Click();
}

// A bench is wanted only when its box is both enabled and checked.
void TFCalLoad1::BB1Click() {
    for (int i = 0; i < 4; ++i)
        m_transfer.BenchWanted[size_t(i)] = BB[i]->isEnabled() && BB[i]->isChecked();
}

// A cancelled file dialog returns an empty path and keeps the earlier choice. The full path goes
// to the transfer and to m_chosenPath, while the edit shows only the name, e.g. "C:/cal/A.CAL"
// shows "A.CAL".
void TFCalLoad1::OpenFileClick(int bench) {
    IDialogs::FileRequest request;
    request.caption = QStringLiteral("Select Cal File");
    request.filter = QStringLiteral("VX30 Cal Files|*.CAL");
    request.initialName = DriveCDir();
    const QString path = Dialogs().OpenFileName(request);
    if (path.isEmpty()) return;
    m_transfer.ParamFilePath[size_t(bench)] = path;
    m_chosenPath[size_t(bench)] = path;
    FileEdit[bench]->setText(QFileInfo(path).fileName());
}

void TFCalLoad1::OKBtnClick() {
    // Clicks during a running transfer are ignored, so its paths and last parameter stay as they
    // were.
    if (m_transfer.Running()) return;
    const bool upload = DownloadUploadRG->ItemIndex() == ItemUpload;
    if (upload) {
        // The names as typed; a name still as "Open File" gave it stands for the file chosen there.
        for (int i = 0; i < 4; ++i) {
            const QString typed = FileEdit[i]->text();
            const QString& chosen = m_chosenPath[size_t(i)];
            // With "C:/cal/A.CAL" chosen and the edit still reading "A.CAL", the full path is
            // used; editing it to "B.CAL" makes the bare name "B.CAL" the target.
            m_transfer.ParamFilePath[size_t(i)] =
                !chosen.isEmpty() && typed == QFileInfo(chosen).fileName() ? chosen : typed;
        }
    }
    // The edit's text goes in by pointer and the transfer may change it; the edit is written back
    // only when it changed.
    QString last = NumParamEdit->text();
    m_transfer.Start(upload ? TParamTransfer::Mode::Upload : TParamTransfer::Mode::Download, &last);
    if (last != NumParamEdit->text()) NumParamEdit->setText(last);
}

void TFCalLoad1::CancelBtnClick() {
    m_transfer.Cancel();
}

// Each timeout advances the transfer one step; the transfer restarts the timer itself through
// Output::StartTimer.
void TFCalLoad1::Timer1Timer() {
    m_transfer.Tick();
}

void TFCalLoad1::ParamTransferStopTimer() {
    Timer1->Stop();
}

// Bench replies, refusals and timeouts are forwarded unchanged with their bench index; the
// transfer decides what each one means.
void TFCalLoad1::ParamTransferReply(int bench, const TRxPacket& packet) {
    m_transfer.Reply(bench, packet);
}

void TFCalLoad1::ParamTransferNak(int bench, uint8_t code, uint8_t errorCode) {
    m_transfer.Refused(bench, code, errorCode);
}

void TFCalLoad1::ParamTransferTimeout(int bench, uint8_t code) {
    m_transfer.TimedOut(bench, code);
}
