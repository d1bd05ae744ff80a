#include "document/adjustments/LUT3DEditor.h"

#include "app/Locations.h"
#include "app/PelorApplication.h"
#include "app/ProductInfo.h"
#include "app/SettingsGroup.h"
#include "app/SignalsBlocker.h"
#include "cmm/profile/Profile.h"
#include "cmm/values/ColorExchange.h"
#include "datastorage/core/ElementTypes.h"
#include "dataview/ImageWindow.h"
#include "dataview/gpu/FastViewport.h"
#include "document/adjustments/CurvesPanel.h"
#include "document/adjustments/CurvesWidget.h"
#include "document/adjustments/LUT3DGridState.h"
#include "document/adjustments/LUT3DLibrary.h"
#include "gui/PelorMessageBox.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleResources.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/GeneralSlider.h"
#include "document/adjustments/GradientWidget.h"
#include "gui/widgets/HistogramImage.h"
#include "gui/widgets/RangeGradientSlider.h"
#include "gui/widgets/FileDialogNames.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

namespace {

const char* const kLutEditCtx = "Adj_LUTedit_UIClass";

QString lutEditText(const char* text, const char* context = kLutEditCtx)
{
    return QCoreApplication::translate(context, text);
}

const QString kLutEditLastPath = QStringLiteral("Filters/LastLUTsPath");

QString lutEditSetting()
{
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    return app ? app->settingsGroup(QString()).value(kLutEditLastPath).toString() : QString();
}

void lutEditStoreSetting(const QString& path)
{
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        app->settingsGroup(QString()).setValue(kLutEditLastPath, path);
}

int lutEditItemOf(const QComboBox* box, int value)
{
    for (int i = 0; i < box->count(); ++i) {
        const QVariant d = box->itemData(i);
        if (d.isValid() && d.toInt() == value)
            return i;
    }
    return -1;
}

} // namespace

Adj_LUTedit_UI::Dialogs& Adj_LUTedit_UI::DialogHooks()
{
    static Dialogs hooks{
        [](QWidget* parent, const QString& caption, const QString& path, const QString& filter) {
            return Pelor::GUI::GetSaveFileName(parent, caption, path, filter);
        },
        [](QWidget* parent, const QString& text) {
            return PelorMessageBox::question(parent, productNameTranslated(), text,
                                             QDialogButtonBox::Yes | QDialogButtonBox::No) == QDialogButtonBox::Yes;
        },
        [](int kind, const QString& text) {
            if (kind == 1)
                PelorMessageBox::information(nullptr, productNameTranslated(), text);
            else if (kind == 2)
                PelorMessageBox::warning(nullptr, productNameTranslated(), text);
            else
                PelorMessageBox::critical(nullptr, productNameTranslated(), text);
        }};
    return hooks;
}

int Adj_LUTedit_UI::CurveSliderOf(int n)
{
    double t;
    if (n <= 1024)
        t = (n - 9) / 1015.0;
    else if (n <= 2048)
        t = 1.0 + 0.5 * (n - 1024) / 1024.0;
    else if (n <= 3072)
        t = 1.5 + 0.25 * (n - 2048) / 1024.0;
    else
        t = 1.75 + 0.25 * (n - 3072) / 1024.0;
    return int(std::lround(1000.0 * t));
}

int Adj_LUTedit_UI::CurveEntriesOf(int v)
{
    const double a = v / 1000.0;
    double b;
    if (a <= 1.0)
        b = 1015.0 * a + 9.0;
    else if (a <= 1.5)
        b = 1024.0 + 2048.0 * (a - 1.0);
    else if (a <= 1.75)
        b = 2048.0 + 4096.0 * (a - 1.5);
    else
        b = 3072.0 + 4096.0 * (a - 1.75);
    return int(std::lround(b));
}

QByteArray Adj_LUTedit_UI::GridStateToJson(int colorSpace, const PolarView::Grid& grid)
{
    return Document::GridStateToJson(colorSpace, grid);
}

QString Adj_LUTedit_UI::CleanName(const QString& text)
{
    QString name = text.simplified();
    name.remove(QRegularExpression(QStringLiteral("[/\\\\<>|!%@:*?]")));
    if (name.endsWith(QLatin1String(".cube"), Qt::CaseInsensitive) ||
        name.endsWith(QLatin1String(".3dl"), Qt::CaseInsensitive))
        name.truncate(name.lastIndexOf(QLatin1Char('.')));
    if (name.isEmpty() || name == QLatin1String("Untitled.3dl"))
        return QString();
    return name;
}

int Adj_LUTedit_UI::LevelForZoom(double zoom, int levels)
{
    if (zoom >= 1.0)
        return 0;
    if (levels <= 1)
        return levels - 1 < 0 ? 0 : levels - 1;
    for (int i = 0; i <= levels - 2; ++i) {
        const double hi = 1.0 / double(1 << i), lo = hi / 2.0;
        if (lo < zoom && zoom <= hi)
            return i;
    }
    return levels - 1;
}

void Adj_LUTedit_UI::PreviewThread::RunJob()
{
    if (Result.size().w != Source.size().w || Result.size().h != Source.size().h)
        Result = Source;
    if (Level != LastLevel || Revision != LastRevision || Trilinear != LastTrilinear) {
        DoneRegion.clear();
        UpdatedRegion.clear();
    }
    DataStorage::Region work(RequestRegion.intersected(IRect(Source.size())));
    work.subtract(DoneRegion);
    if (work.isEmpty() || Progress.isCanceled()) {
        Completed = true;
        return;
    }
    if (!LUT3DProcessing::ApplyToRects(Table, Trilinear, Source, Result, work, &Progress)) {
        Completed = false;
        return;
    }
    LastLevel = Level;
    LastRevision = Revision;
    LastTable = Table;
    LastTrilinear = Trilinear;
    DoneRegion.unite(work);
    UpdatedRegion.unite(work);
    Completed = true;
}

void Adj_LUTedit_UI::PreviewThread::StartJob()
{
    m_handOver.fetch_add(1, std::memory_order_release);
    start();
}

bool Adj_LUTedit_UI::PreviewThread::WaitJob()
{
    const bool ended = wait();
    m_handOver.load(std::memory_order_acquire);
    return ended;
}

void Adj_LUTedit_UI::PreviewThread::run()
{
    m_handOver.load(std::memory_order_acquire);
    RunJob();
    m_handOver.fetch_add(1, std::memory_order_release);
}

Adj_LUTedit_UI::Adj_LUTedit_UI(bool creating, QWidget* parent)
    : QDialog(parent)
    , m_isNew(creating)
    , m_work(std::make_shared<cLUT_1D3_3D>())
    , m_published(std::make_shared<cLUT_1D3_3D>())
{
    buildForm();
    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(50);
    m_updateTimer->setSingleShot(true);
    connect(m_updateTimer, &QTimer::timeout, this, &Adj_LUTedit_UI::OnDefferedUpdate);
    QMetaObject::connectSlotsByName(this);

    // The preview: the tools, the zoom list, "Original" and the readouts.
    m_preview = std::make_unique<PreviewThread>();
    connect(m_preview.get(), &QThread::finished, this, &Adj_LUTedit_UI::previewFinishEvent, Qt::QueuedConnection);
    m_eyedropper.trackColor = true;
    connect(&m_eyedropper, &DataView::EyeDropperTool::currentColor, this, &Adj_LUTedit_UI::OnEyeDropMoved);
    connect(&m_eyedropper, &DataView::EyeDropperTool::disconnected, m_polar, &PolarView::clearColorMark);
    connect(m_btnEyedrop, &QToolButton::clicked, this, [this] { m_view->SetTool(&m_eyedropper); });
    connect(m_btnHand, &QToolButton::clicked, this, [this] { m_view->SetTool(&m_hand); });
    connect(m_zoom, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        const QVariant v = m_zoom->itemData(i);
        if (v.isValid())
            zoomSample(v.toInt());
    });
    connect(m_checkBefore, &QCheckBox::clicked, this, [this](bool before) {
        if (GPU::FastViewport* v = m_view->MainViewport())
            v->SetSourceVisible(before ? &m_sourcePyramid : &m_previewPyramid, true, true);
    });
    m_view->installEventFilter(this);
}

Adj_LUTedit_UI::~Adj_LUTedit_UI()
{
    m_view->removeEventFilter(this);
    // The worker reads the pyramids' tiles and the job's table: it stops
    // before they go.
    disconnect(m_preview.get(), nullptr, this, nullptr);
    m_preview->Progress.setCanceled(true);
    m_preview->WaitJob();
    m_view->SetTool(nullptr);
    if (GPU::FastViewport* v = m_view->MainViewport())
        v->DisconnectAll();
}

void Adj_LUTedit_UI::buildImageArea(QWidget* area)
{
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto separator = [area](const char* name, QFrame::Shape shape) {
        auto* line = new QFrame(area);
        line->setObjectName(QString::fromLatin1(name));
        line->setFrameShape(shape);
        line->setFrameShadow(QFrame::Plain);
        line->setLineWidth(1);
        return line;
    };
    grid->addWidget(separator("line_sample_T", QFrame::HLine), 0, 0, 1, 3);
    grid->addWidget(separator("line_sample_L", QFrame::VLine), 1, 0);
    m_view = new DataView::ImageWindow(area);
    m_view->setObjectName(QStringLiteral("viewSample"));
    m_view->setMinimumWidth(400);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(m_view, 1, 1);
    grid->addWidget(separator("line_sample_R", QFrame::VLine), 1, 2);
    grid->addWidget(separator("line_bottom", QFrame::HLine), 2, 0, 1, 3);

    auto* tools = new QWidget(area);
    tools->setObjectName(QStringLiteral("sampleToolPanel_2"));
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 4, 0, 0);
    auto* readouts = new QWidget(tools);
    readouts->setObjectName(QStringLiteral("widget_t2_2"));
    auto* t2 = new QGridLayout(readouts);
    t2->setContentsMargins(0, 0, 0, 0);
    m_zoom = new QComboBox(readouts);
    m_zoom->setObjectName(QStringLiteral("cbSampleZoom"));
    m_zoom->setIconSize(QSize(0, 0));
    m_zoom->addItem(lutEditText("Fit To View", "SampleTab"), -2);
    m_zoom->addItem(lutEditText("Fill View", "SampleTab"), -1);
    m_zoom->insertSeparator(2);
    for (int z : {10, 25, 50, 75, 100, 150, 200})
        m_zoom->addItem(QStringLiteral("%1%").arg(z), z);
    m_zoom->setCurrentIndex(1);
    auto colourButton = [readouts](const char* name) {
        auto* b = new GUI::colorButton(readouts);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumWidth(52);
        b->setFixedHeight(23);
        b->setDialogMode(2);
        b->setColor(0);
        return b;
    };
    auto readout = [readouts](const char* name) {
        auto* l = new QLabel(QStringLiteral("RGB (0,0,0)"), readouts);
        l->setObjectName(QString::fromLatin1(name));
        l->setMinimumWidth(114);
        return l;
    };
    m_currentOrigin = colourButton("currentOrigin");
    m_labelOrigin = readout("labelOrigin");
    m_checkBefore = new QCheckBox(lutEditText("Original"), readouts);
    m_checkBefore->setObjectName(QStringLiteral("checkBefore"));
    m_checkBefore->setMaximumHeight(14);
    m_currentRColor = colourButton("currentRColor");
    m_labelRColor = readout("labelRColor");
    t2->addWidget(m_zoom, 0, 0);
    t2->addWidget(m_currentOrigin, 0, 1);
    t2->addWidget(m_labelOrigin, 0, 2);
    t2->addWidget(m_checkBefore, 1, 0);
    t2->addWidget(m_currentRColor, 1, 1);
    t2->addWidget(m_labelRColor, 1, 2);
    row->addWidget(readouts);
    row->addStretch(1);
    auto* buttons = new QWidget(tools);
    buttons->setObjectName(QStringLiteral("widget_buttons"));
    auto* b = new QHBoxLayout(buttons);
    b->setContentsMargins(0, 0, 0, 0);
    auto toolButton = [buttons, b](const char* name, const char* icon) {
        auto* t = new QToolButton(buttons);
        t->setObjectName(QString::fromLatin1(name));
        t->setMinimumSize(27, 27);
        t->setCheckable(true);
        t->setAutoExclusive(true);
        Style::setButtonIcon(t, icon, "ToolType", QSize(-1, -1));
        b->addWidget(t);
        return t;
    };
    m_btnEyedrop = toolButton("btnSampleEyedrop", "tools/eyedropper");
    m_btnEyedrop->setChecked(true);
    m_btnHand = toolButton("btnSampleHandTool", "tools/hand");
    row->addWidget(buttons);
    auto* outer = static_cast<QGridLayout*>(layout());
    outer->addWidget(tools, 1, 0);
}

void Adj_LUTedit_UI::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Adj_LUTedit_UIClass"));
    resize(836, 638);
    setMinimumHeight(638);
    setWindowTitle(lutEditText("LUT Editor"));
    // The image area on the left, the editing panel on the right; under them
    // the sample tools and the button row.
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* imageArea = new QWidget(this);
    imageArea->setObjectName(QStringLiteral("sampleArea"));
    imageArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    outer->addWidget(imageArea, 0, 0);
    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("splitWidgetRight"));
    right->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    outer->addWidget(right, 0, 1);
    outer->setColumnStretch(0, 1);
    auto* top = new QHBoxLayout(right);
    top->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    top->addLayout(left);

    m_tabs = new QTabWidget(right);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    m_tabs->setProperty("AllTabs", true);
    m_tabs->setProperty("offsetLeftTabBorder", false);
    auto* tabCurves = new QWidget;
    tabCurves->setObjectName(QStringLiteral("tabCurves"));
    auto* tabCube = new QWidget;
    tabCube->setObjectName(QStringLiteral("tabCube"));
    auto* tabTextes = new QWidget;
    tabTextes->setObjectName(QStringLiteral("tabTextes"));
    m_tabs->addTab(tabCurves, lutEditText("1D LUT"));
    m_tabs->addTab(tabCube, lutEditText("3D LUT"));
    m_tabs->addTab(tabTextes, lutEditText("Text data"));
    left->addWidget(m_tabs);

    auto* curvesLayout = new QGridLayout(tabCurves);
    curvesLayout->setHorizontalSpacing(0);
    auto* gradient = new GUI::GradientWidget(tabCurves);
    gradient->setObjectName(QStringLiteral("frame"));
    gradient->setFrameShape(QFrame::Box);
    gradient->setMinimumWidth(8);
    gradient->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_curveBox = new GUI::CurvesWidget(tabCurves);
    m_curveBox->setObjectName(QStringLiteral("curveBox"));
    m_curveBox->setMinimumSize(283, 283);
    m_curveBox->setFrameShape(QFrame::Panel);
    m_curveBox->SetPointShape(2);
    m_slRange = new GUI::RangeGradientSlider(tabCurves);
    m_slRange->setObjectName(QStringLiteral("slRange"));
    m_slRange->setMinimumHeight(13);
    m_slRange->setGradient(Qt::black, Qt::white);
    curvesLayout->addWidget(gradient, 0, 0);
    curvesLayout->addWidget(m_curveBox, 0, 1);
    curvesLayout->addWidget(m_slRange, 1, 1);
    for (int id = 2; id <= 4; ++id)
        m_curveIndex[id] = m_curveBox->AddCurve(CurveChannelColor(id, 1.0), false);

    auto* cubeLayout = new QVBoxLayout(tabCube);
    m_polar = new PolarView(tabCube);
    m_polar->setObjectName(QStringLiteral("framePolarView"));
    m_polar->setMinimumSize(300, 300);
    m_polar->setFrameShape(QFrame::Box);
    m_polar->setBackgroundColor(QColor(136, 136, 136));
    cubeLayout->addWidget(m_polar, 1);
    auto* handle = new QWidget(tabCube);
    handle->setObjectName(QStringLiteral("wCurrentHandle"));
    handle->setToolTip(lutEditText("Luminance correction of current node"));
    auto* handleLayout = new QHBoxLayout(handle);
    m_zoffNum = new QLabel(QStringLiteral("0,0"), handle);
    m_zoffNum->setObjectName(QStringLiteral("labelZOffNum"));
    m_sboxZOff = new QSpinBox(handle);
    m_sboxZOff->setObjectName(QStringLiteral("sboxZOff"));
    m_sboxZOff->setRange(-100, 100);
    m_sboxZOff->setAlignment(Qt::AlignCenter);
    m_sboxZOff->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_sboxZOff->setFixedWidth(int(std::lround(36.0 * Style::uiScale())));
    m_sldrZOff = new GUI::GeneralSlider(handle);
    m_sldrZOff->setObjectName(QStringLiteral("sldrZOff"));
    m_sldrZOff->setOrientation(Qt::Horizontal);
    m_sldrZOff->setRange(-100, 100);
    m_sldrZOff->setValue(0);
    handleLayout->addWidget(m_zoffNum);
    handleLayout->addWidget(m_sboxZOff);
    handleLayout->addWidget(m_sldrZOff, 1);
    cubeLayout->addWidget(handle);

    auto* textLayout = new QGridLayout(tabTextes);
    m_comment = new QPlainTextEdit(tabTextes);
    m_comment->setObjectName(QStringLiteral("textComment"));
    m_comment->setFixedHeight(110);
    m_comment->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_copyright = new QLineEdit(tabTextes);
    m_copyright->setObjectName(QStringLiteral("lineCopyrt"));
    m_copyright->setMaxLength(200);
    m_created = new QLineEdit(tabTextes);
    m_created->setObjectName(QStringLiteral("lineCreated"));
    m_created->setMaxLength(200);
    textLayout->addWidget(new QLabel(lutEditText("Comments")), 0, 0);
    textLayout->addWidget(m_comment, 1, 0, 1, 2);
    textLayout->addWidget(new QLabel(lutEditText("Copyright")), 2, 0);
    textLayout->addWidget(m_copyright, 2, 1);
    textLayout->addWidget(new QLabel(lutEditText("Created by")), 3, 0);
    textLayout->addWidget(m_created, 3, 1);

    auto* formatRow = new QGridLayout;
    left->addLayout(formatRow);
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("cboxFormat"));
    m_format->addItem(QStringLiteral(".3dl"), 1);
    m_format->addItem(QStringLiteral(".cube (Ir)"), 2);
    m_format->addItem(QStringLiteral(".cube (Re)"), 3);
    m_radio1D = new QCheckBox(lutEditText("1D LUT"), this);
    m_radio1D->setObjectName(QStringLiteral("radio1D"));
    m_radio3D = new QCheckBox(lutEditText("3D LUT"), this);
    m_radio3D->setObjectName(QStringLiteral("radio3D"));
    m_fileName = new QLineEdit(this);
    m_fileName->setObjectName(QStringLiteral("lineFName"));
    m_fileName->setMaxLength(100);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("lineTitle"));
    m_title->setMaxLength(200);
    formatRow->addWidget(new QLabel(lutEditText("Format")), 0, 0);
    formatRow->addWidget(m_format, 0, 1);
    formatRow->addWidget(m_radio1D, 0, 2);
    formatRow->addWidget(m_radio3D, 0, 3);
    formatRow->addWidget(new QLabel(lutEditText("File name:")), 1, 0);
    formatRow->addWidget(m_fileName, 1, 1, 1, 3);
    formatRow->addWidget(new QLabel(lutEditText("Title")), 2, 0);
    formatRow->addWidget(m_title, 2, 1, 1, 3);

    // The page of controls that follows the tab.
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    auto* pageCurves = new QWidget;
    pageCurves->setObjectName(QStringLiteral("pageCurves"));
    auto* pageCube = new QWidget;
    pageCube->setObjectName(QStringLiteral("pageCube"));
    auto* pageEmpty = new QWidget;
    pageEmpty->setObjectName(QStringLiteral("page"));
    m_stack->addWidget(pageCurves);
    m_stack->addWidget(pageCube);
    m_stack->addWidget(pageEmpty);
    top->addWidget(m_stack);
    auto* curvesPage = new QGridLayout(pageCurves);
    m_chkAllChs = new QCheckBox(lutEditText("All channels"), pageCurves);
    m_chkAllChs->setObjectName(QStringLiteral("chkAllChs"));
    m_cbChannel = new QComboBox(pageCurves);
    m_cbChannel->setObjectName(QStringLiteral("cbChannel"));
    for (int id = 2; id <= 4; ++id)
        m_cbChannel->addItem(QString::fromLatin1(DataStorage::channelIdName(unsigned(id))), id);
    auto* reset1D = new QPushButton(lutEditText("Clear"), pageCurves);
    reset1D->setObjectName(QStringLiteral("btnReset1D"));
    reset1D->setToolTip(lutEditText("Clear state by setting linear data"));
    m_btnRestore1D = new QPushButton(lutEditText("Restore"), pageCurves);
    m_btnRestore1D->setObjectName(QStringLiteral("btnRestore1D"));
    m_btnRestore1D->setToolTip(lutEditText("Restore of initial state"));
    curvesPage->addWidget(m_chkAllChs, 0, 0, 1, 2);
    curvesPage->addWidget(new QLabel(lutEditText("Channel")), 1, 0);
    curvesPage->addWidget(m_cbChannel, 1, 1);
    curvesPage->addWidget(reset1D, 2, 0);
    curvesPage->addWidget(m_btnRestore1D, 2, 1);
    curvesPage->setRowStretch(3, 1);

    auto* cubePage = new QGridLayout(pageCube);
    m_cspace = new QComboBox(pageCube);
    m_cspace->setObjectName(QStringLiteral("cboxCSpace"));
    for (int id : {PolarView::HSL, PolarView::HCY, PolarView::Lab, PolarView::YUV}) {
        const auto it = PolarView::colorSpaceNames().find(id);
        if (it != PolarView::colorSpaceNames().end())
            m_cspace->addItem(it->second, id);
    }
    m_gridSize = new QComboBox(pageCube);
    m_gridSize->setObjectName(QStringLiteral("cboxGridSize"));
    m_gridSize->setProperty("leftTextAlign", false);
    for (int s : {6, 8, 12, 16, 20, 24, 32})
        m_gridSize->addItem(QString::number(s), s);
    m_gridSize->setCurrentIndex(lutEditItemOf(m_gridSize, m_polar->sectors()));
    auto* deselect = new QPushButton(lutEditText("Deselect"), pageCube);
    deselect->setObjectName(QStringLiteral("btnDeselect"));
    auto* selectAll = new QPushButton(lutEditText("Select All"), pageCube);
    selectAll->setObjectName(QStringLiteral("btnSelectAll"));
    auto* method = new QGroupBox(lutEditText("Method"), pageCube);
    method->setObjectName(QStringLiteral("methodBox"));
    method->setFlat(true);
    method->setToolTip(lutEditText("Interpolation method"));
    auto* methodLayout = new QVBoxLayout(method);
    m_radioTrilinear = new QRadioButton(lutEditText("Trilinear"), method);
    m_radioTrilinear->setObjectName(QStringLiteral("radioTrilinear"));
    m_radioTetrahedral = new QRadioButton(lutEditText("Tetrahedral"), method);
    m_radioTetrahedral->setObjectName(QStringLiteral("radioTetrahedral"));
    m_radioTetrahedral->setChecked(true);
    methodLayout->addWidget(m_radioTrilinear);
    methodLayout->addWidget(m_radioTetrahedral);
    m_methodGroup = new QButtonGroup(this);
    m_methodGroup->addButton(m_radioTrilinear);
    m_methodGroup->addButton(m_radioTetrahedral);
    m_haldLevel = new QComboBox(pageCube);
    m_haldLevel->setObjectName(QStringLiteral("cboxHaldLevel"));
    m_haldLevel->setProperty("leftTextAlign", false);
    m_haldLevel->setProperty("PlaceholderText", QString());
    m_haldLevel->addItem(lutEditText("None"), 0);
    m_haldLevel->insertSeparator(1);
    for (int l = 2; l <= 16; ++l)
        m_haldLevel->addItem(QString::number(l), l);
    m_haldSize = new QLabel(QStringLiteral("0x0"), pageCube);
    m_haldSize->setObjectName(QStringLiteral("labelHaldSize"));
    m_haldSize->setAlignment(Qt::AlignCenter);
    m_btnSaveHald = new QPushButton(lutEditText("Write to file"), pageCube);
    m_btnSaveHald->setObjectName(QStringLiteral("btnSaveHald"));
    m_btnSaveHald->setToolTip(lutEditText("Make Hald Image and write to file"));
    m_btnSaveHald->setEnabled(false);
    auto* reset3D = new QPushButton(lutEditText("Clear"), pageCube);
    reset3D->setObjectName(QStringLiteral("btnReset3D"));
    reset3D->setToolTip(lutEditText("Clear state by setting linear data"));
    m_btnRestore3D = new QPushButton(lutEditText("Restore"), pageCube);
    m_btnRestore3D->setObjectName(QStringLiteral("btnRestore3D"));
    m_btnRestore3D->setToolTip(lutEditText("Restore of initial state"));
    cubePage->addWidget(new QLabel(lutEditText("Color Model")), 0, 0);
    cubePage->addWidget(m_cspace, 0, 1);
    cubePage->addWidget(new QLabel(lutEditText("Node Grid Size")), 1, 0);
    cubePage->addWidget(m_gridSize, 1, 1);
    cubePage->addWidget(deselect, 2, 0);
    cubePage->addWidget(selectAll, 2, 1);
    cubePage->addWidget(method, 3, 0, 1, 2);
    cubePage->addWidget(new QLabel(lutEditText("Level")), 4, 0);
    cubePage->addWidget(m_haldLevel, 4, 1);
    cubePage->addWidget(new QLabel(lutEditText("Sizes")), 5, 0);
    cubePage->addWidget(m_haldSize, 5, 1);
    cubePage->addWidget(m_btnSaveHald, 6, 0, 1, 2);
    cubePage->addWidget(reset3D, 7, 0);
    cubePage->addWidget(m_btnRestore3D, 7, 1);
    cubePage->setRowStretch(8, 1);

    // Quality: the table sizes.
    auto* quality = new QGroupBox(lutEditText("Quality"), this);
    quality->setObjectName(QStringLiteral("grpQuality"));
    quality->setFlat(true);
    auto* q = new QGridLayout(quality);
    auto* label1D = new QLabel(lutEditText("1D:"), quality);
    label1D->setObjectName(QStringLiteral("label_1D"));
    m_curveSize = new QSpinBox(quality);
    m_curveSize->setObjectName(QStringLiteral("sboxCurveSize"));
    m_curveSize->setRange(9, 4096);
    m_curveSize->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_curveSize->setFixedWidth(50);
    m_curveSlider = new GUI::GeneralSlider(quality);
    m_curveSlider->setObjectName(QStringLiteral("sldrCurveSize"));
    m_curveSlider->setOrientation(Qt::Horizontal);
    m_curveSlider->setRange(0, 2000);
    auto* size1D = new QLabel(lutEditText("Curve table size"), quality);
    size1D->setObjectName(QStringLiteral("label_1D_size"));
    auto* label3D = new QLabel(lutEditText("3D:"), quality);
    label3D->setObjectName(QStringLiteral("label_3D"));
    m_cubeSize = new QSpinBox(quality);
    m_cubeSize->setObjectName(QStringLiteral("sboxCubeSize"));
    m_cubeSize->setRange(2, 256);
    m_cubeSize->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_cubeSize->setFixedWidth(50);
    m_cubeList = new QComboBox(quality);
    m_cubeList->setObjectName(QStringLiteral("cboxCubeList"));
    const std::pair<const char*, int> sizes[] = {{"Minimum", 2},   {"Very Low", 8},   {"Low", 16},
                                                 {"Normal", 24},   {"Middle", 32},    {"High", 64},
                                                 {"Very High", 128}, {"Maximum", 256}};
    for (const auto& s : sizes)
        m_cubeList->addItem(lutEditText(s.first), s.second);
    m_cubeSlider = new GUI::GeneralSlider(quality);
    m_cubeSlider->setObjectName(QStringLiteral("sldrCubeSize"));
    m_cubeSlider->setOrientation(Qt::Horizontal);
    m_cubeSlider->setRange(100, 800);
    auto* size3D = new QLabel(lutEditText("Cube dimension"), quality);
    size3D->setObjectName(QStringLiteral("label_3D_size"));
    q->addWidget(label1D, 0, 0);
    q->addWidget(m_curveSize, 0, 1);
    q->addWidget(m_curveSlider, 0, 2, 1, 2);
    q->addWidget(size1D, 0, 4);
    q->addWidget(label3D, 1, 0);
    q->addWidget(m_cubeSize, 1, 1);
    q->addWidget(m_cubeList, 1, 2);
    q->addWidget(m_cubeSlider, 1, 3);
    q->addWidget(size3D, 1, 4);
    left->addWidget(quality);
    m_controls1D = {label1D, m_curveSize, m_curveSlider, size1D};
    m_controls3D = {label3D, m_cubeSize, m_cubeList, m_cubeSlider, size3D};

    buildImageArea(imageArea);
    auto* bottomRight = new QWidget(this);
    bottomRight->setObjectName(QStringLiteral("widgetBottom_2"));
    bottomRight->setMinimumWidth(420);
    outer->addWidget(bottomRight, 1, 1);
    auto* buttons = new QHBoxLayout(bottomRight);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* saveAs = new QPushButton(lutEditText("Export LUT"), this);
    saveAs->setObjectName(QStringLiteral("btnSaveAs"));
    saveAs->setToolTip(lutEditText("Export LUT to specified file"));
    auto* cancel = new QPushButton(lutEditText("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setToolTip(lutEditText("Exit without saving"));
    m_btnSave = new QPushButton(lutEditText("OK"), this);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    m_btnSave->setToolTip(lutEditText("Exit with saving to preset"));
    m_btnSave->setDefault(true);
    buttons->addWidget(saveAs);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_btnSave);

    m_tabs->setCurrentWidget(tabCube);
    m_stack->setCurrentIndex(1);
    connect(m_tabs, &QTabWidget::currentChanged, m_stack, &QStackedWidget::setCurrentIndex);

    // The size controls.
    connect(m_curveSize, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int n) {
        {
            const SignalsBlocker b(m_curveSlider);
            m_curveSlider->setValue(CurveSliderOf(n));
        }
        curveSizeEdited();
    });
    connect(m_curveSlider, &QSlider::valueChanged, this, [this](int v) {
        {
            const SignalsBlocker b(m_curveSize);
            m_curveSize->setValue(CurveEntriesOf(v));
        }
        curveSizeEdited();
    });
    connect(m_cubeSize, QOverload<int>::of(&QSpinBox::valueChanged), this, &Adj_LUTedit_UI::onCubeSizeChanged);
    connect(m_cubeSlider, &QSlider::valueChanged, this,
            [this](int v) { m_cubeSize->setValue(int(std::pow(2.0, v / 100.0) + 0.5)); });
    connect(m_cubeList, QOverload<int>::of(&QComboBox::activated), this, &Adj_LUTedit_UI::onCubeListActivated);
    connect(m_haldLevel, QOverload<int>::of(&QComboBox::activated), this, &Adj_LUTedit_UI::onHaldLevelActivated);

    connect(m_format, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int idx) { OnFormatChanged(idx, true); });
    connect(m_radio1D, &QCheckBox::clicked, this, [this] { OnDatasetChanged(true); });
    connect(m_radio3D, &QCheckBox::clicked, this, [this] { OnDatasetChanged(false); });
    connect(m_methodGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            [this](QAbstractButton*) { OnDefferedUpdate(); });

    // The curves.
    connect(m_cbChannel, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Adj_LUTedit_UI::OnChannelsChanged);
    connect(m_curveBox, &GUI::CurvesWidget::ChangedByMouse, this, &Adj_LUTedit_UI::OnCurveBoxChanged);
    connect(m_curveBox, &GUI::CurvesWidget::Resized, this, &Adj_LUTedit_UI::OnCurveBoxResized);
    connect(m_slRange, &GUI::RangeGradientSlider::valueChanged, this, &Adj_LUTedit_UI::OnCurvesSliderChanged);

    // The grid.
    connect(m_polar, &PolarView::valueChanged, this, &Adj_LUTedit_UI::OnCubeGridChanged);
    connect(m_polar, &PolarView::currNodeChanged, this, &Adj_LUTedit_UI::OnCurrNodeChanged);
    connect(deselect, &QPushButton::clicked, m_polar, &PolarView::doDeselect);
    connect(selectAll, &QPushButton::clicked, m_polar, &PolarView::doSelectAll);
    connect(m_cspace, QOverload<int>::of(&QComboBox::activated), this, [this](int idx) {
        const int model = m_cspace->itemData(idx).toInt();
        if (model == m_polar->colorSpace())
            return;
        m_polar->setColorSpace(model);
        if (m_ready) {
            m_dirty3D = true;
            OnDefferedUpdate();
        }
    });
    connect(m_gridSize, QOverload<int>::of(&QComboBox::activated), this, [this](int idx) {
        const int sectors = m_gridSize->itemData(idx).toInt();
        if (sectors == m_polar->sectors())
            return;
        m_polar->setGridSize(sectors, std::min(sectors, 12));
        if (m_ready) {
            m_dirty3D = true;
            OnDefferedUpdate();
        }
    });
    connect(m_sboxZOff, QOverload<int>::of(&QSpinBox::valueChanged), this, &Adj_LUTedit_UI::onZOffChanged);
    connect(m_sldrZOff, &QSlider::valueChanged, this, &Adj_LUTedit_UI::onZOffChanged);
}

void Adj_LUTedit_UI::onZOffChanged(int value)
{
    {
        const SignalsBlocker b({m_sboxZOff, m_sldrZOff});
        m_sboxZOff->setValue(value);
        m_sldrZOff->setValue(value);
    }
    m_polar->setCurrZOff(float(value) / 100.0f);
}

void Adj_LUTedit_UI::showHaldLevel(int level)
{
    const int side = level * level * level;
    m_haldSize->setText(QStringLiteral("%1 x %1").arg(side));
    m_btnSaveHald->setEnabled(level > 0);
}

void Adj_LUTedit_UI::onCubeSizeChanged(int n)
{
    {
        const SignalsBlocker b({m_cubeSlider, m_cubeList, m_haldLevel});
        m_cubeSlider->setValue(int(std::lround(100.0 * std::log2(double(n)))));
        int item = -1;
        if (n <= 2) {
            item = 0;
        } else if (n <= 8) {
            item = 1;
        } else {
            for (int i = 0; i < m_cubeList->count() && item < 0; ++i) {
                const int v = m_cubeList->itemData(i).toInt();
                if (v == n || v + 1 == n)
                    item = i;
            }
            for (int i = 0; i < m_cubeList->count() && item < 0; ++i)
                if (m_cubeList->itemData(i).toInt() > n)
                    item = std::max(0, i - 1);
            if (item < 0)
                item = m_cubeList->count() - 1;
        }
        m_cubeList->setCurrentIndex(item);
        int hald = 0;
        for (int i = 1; i < m_haldLevel->count(); ++i) {
            const QVariant d = m_haldLevel->itemData(i);
            if (d.isValid() && d.toInt() > 0 && d.toInt() * d.toInt() == n) {
                hald = i;
                break;
            }
        }
        m_haldLevel->setCurrentIndex(hald);
        showHaldLevel(m_haldLevel->itemData(hald).toInt());
    }
    if (m_ready) {
        m_dirty3D = true;
        m_updateTimer->start();
    }
}

void Adj_LUTedit_UI::onCubeListActivated(int index)
{
    const int v = m_cubeList->itemData(index).toInt();
    m_cubeSize->setValue(v <= 64 && index > 0 ? v + 1 : v);
    if (m_ready) {
        m_dirty3D = true;
        OnDefferedUpdate();
    }
}

void Adj_LUTedit_UI::onHaldLevelActivated(int index)
{
    const int level = m_haldLevel->itemData(index).toInt();
    showHaldLevel(level);
    if (level > 0) {
        m_cubeSize->setValue(level * level);
        {
            // The size rule above picked the level already; keep the choice.
            const SignalsBlocker b(m_haldLevel);
            m_haldLevel->setCurrentIndex(index);
        }
        if (m_ready) {
            m_dirty3D = true;
            OnDefferedUpdate();
        }
    }
}

int Adj_LUTedit_UI::formatValue() const
{
    return m_format->currentData().toInt();
}

QString Adj_LUTedit_UI::formatSuffix() const
{
    return m_format->currentText().section(QLatin1Char(' '), 0, 0);
}

void Adj_LUTedit_UI::OnFormatChanged(int idx, bool doEmit)
{
    const int f = m_format->itemData(idx).toInt();
    Q_UNUSED(f);
    OnDatasetChanged(m_radio1D->isChecked(), doEmit);
}

void Adj_LUTedit_UI::OnDatasetChanged(bool btn1D, bool doEmit)
{
    const int f = formatValue();
    bool d = m_radio1D->isChecked(), e = m_radio3D->isChecked();
    if (!d && !e) {
        (btn1D ? m_radio3D : m_radio1D)->setChecked(true);
    } else if (f == 2 && d && e) {
        (btn1D ? m_radio3D : m_radio1D)->setChecked(false);
    }
    d = m_radio1D->isChecked();
    e = m_radio3D->isChecked();
    const bool on1D = f != 2 || d, on3D = f != 2 || e;
    for (QWidget* w : m_controls1D)
        w->setEnabled(on1D);
    for (QWidget* w : m_controls3D)
        w->setEnabled(on3D);
    m_tabs->setTabEnabled(0, on1D);
    m_tabs->setTabEnabled(1, on3D);
    if (f == 2) {
        if (m_tabs->currentIndex() == 0 && !on1D)
            m_tabs->setCurrentIndex(1);
        else if (m_tabs->currentIndex() == 1 && !on3D)
            m_tabs->setCurrentIndex(0);
    }
    const int used = (e ? 2 : 0) | (d ? 1 : 0);
    const bool changed = m_work->UsedTables != used || m_work->Kind != f;
    m_work->Kind = f;
    m_work->UsedTables = used;
    if (doEmit && changed && m_ready)
        m_updateTimer->start();
}

void Adj_LUTedit_UI::Setup(Adjustment_LUT3D::sParams* params, const DataStorage::PixelPlane* source)
{
    if (!params || m_params)
        return;
    QString shown;
    if (m_isNew) {
        shown = QStringLiteral("Untitled.3dl");
        m_canSaveInPlace = true;
        m_btnRestore3D->hide();
        m_btnRestore1D->hide();
    } else {
        shown = params->Name;
        if (shown.startsWith(QLatin1Char('.'))) {
            shown.remove(0, 1);
            m_canSaveInPlace = false;
        }
    }
    m_btnSave->setEnabled(m_canSaveInPlace);
    m_origTrilinear = params->Trilinear;
    m_origTable = params->Table;
    m_work = std::make_shared<cLUT_1D3_3D>();
    m_published = std::make_shared<cLUT_1D3_3D>();
    m_params = params;
    setWindowTitle(lutEditText("LUT Editor") + QStringLiteral(" - ") +
                   (m_isNew ? lutEditText("Creating") : shown));
    m_fileName->setText(shown);
    m_fileName->setReadOnly(!m_isNew);
    if (source)
        m_source = *source;
    if (m_source.width() > 0 && m_source.height() > 0) {
        try {
            m_sourcePyramid.assign(m_source);
            m_previewPyramid.assign(m_source);
        } catch (const std::exception& e) {
            // A plane no pyramid can hold: the editor works without a preview.
            qWarning("LUT editor: no preview of this image: %s", e.what());
            m_sourcePyramid.resize(ISize());
            m_previewPyramid.resize(ISize());
        }
    }
    if (m_previewPyramid.levelCount() > 0) {
        if (GPU::FastViewport* v = m_view->MainViewport()) {
            v->ConnectSource(&m_sourcePyramid, DPoint(), 0);
            v->ConnectSource(&m_previewPyramid, DPoint(), 0);
            v->SetSourceVisible(m_checkBefore->isChecked() ? &m_sourcePyramid : &m_previewPyramid, true, true);
        }
        if (!m_view->Tool()) {
            if (m_btnEyedrop->isChecked())
                m_view->SetTool(&m_eyedropper);
            else
                m_view->SetTool(&m_hand);
        }
        QTimer::singleShot(0, this, [this] { zoomSample(); });
        connect(m_view, &DataView::ImageWindow::DefferedUpdate, this, &Adj_LUTedit_UI::viewAreaChanged);
    }

    if (m_isNew || !m_origTable) {
        m_title->clear();
        m_comment->clear();
        m_copyright->clear();
        m_created->setText(productNameTranslated());
        m_curveSize->setValue(25);
        m_cubeSize->setValue(25);
        m_work->Resize1D(25);
        m_work->Resize3D(25);
        {
            const SignalsBlocker b(m_format);
            m_format->setCurrentIndex(0);
        }
        m_radio1D->setChecked(false);
        m_radio3D->setChecked(true);
        m_tabs->setCurrentIndex(1);
        OnFormatChanged(m_format->currentIndex(), false);
        m_params->Trilinear = false;
        m_radioTetrahedral->setChecked(true);
    } else {
        *m_work = *m_origTable;
        m_title->setText(params->Title);
        m_comment->setPlainText(params->Comments.join(QLatin1Char('\n')));
        m_copyright->setText(params->Copyright);
        m_created->setText(params->CreatedBy);
        const int s1 = m_work->Valid1D ? m_work->Size1D : 0;
        const int s3 = m_work->Valid3D ? m_work->Size3D() : 0;
        m_curveSize->setValue(s1 >= 1 ? s1 : (m_work->Kind == 1 ? 25 : 1024));
        m_cubeSize->setValue(s3 >= 1 ? s3 : 25);
        {
            const SignalsBlocker b(m_format);
            const int item = lutEditItemOf(m_format, m_work->Kind);
            m_format->setCurrentIndex(item >= 0 ? item : 0);
        }
        m_radio1D->setChecked(s1 > 0);
        m_radio3D->setChecked(s3 > 0);
        m_tabs->setCurrentIndex(s3 > 0 || s1 < 1 ? 1 : 0);
        OnFormatChanged(m_format->currentIndex(), false);
        (params->Trilinear ? m_radioTrilinear : m_radioTetrahedral)->setChecked(true);
        int space = 0;
        PolarView::Grid grid;
        if (GridStateFromJson(params->TextData, space, grid)) {
            m_storedGridSpace = space;
            m_storedGrid = grid;
        }
    }
    QTimer::singleShot(0, this, &Adj_LUTedit_UI::CompleteSetup);
}

void Adj_LUTedit_UI::CompleteSetup()
{
    if (m_ready || !m_params)
        return;
    CurvesFromTable();
    ShowCurves();
    if (m_source.width() <= 0 || m_source.height() <= 0) {
        m_histograms.clear();
    } else if (m_histograms.empty()) {
        uint32_t counted = m_source.presentChannels(DataStorage::ChannelSet(0x1ffeu)).bits();
        if (counted == 0x1cu || counted == 0x1e0u)
            counted |= 1u << DataStorage::HistogramData::kCompositeId;
        DataStorage::HistogramData data;
        data.setChannels(DataStorage::ChannelSet(counted));
        data.compute(m_source, nullptr);
        for (int i = 0; i < data.histogramCount(); ++i)
            m_histograms.push_back(data.histogram(i));
    }
    m_curveBackgrounds.clear();
    ShowCurveBackground();
    if (!m_isNew) {
        if (m_storedGridSpace > 0)
            m_polar->setGridData(m_storedGridSpace, m_storedGrid);
        else if (m_work->Valid3D)
            m_polar->makeOffsByLUT(m_work->Grid3D);
    }
    const int space = lutEditItemOf(m_cspace, m_polar->colorSpace());
    if (space >= 0)
        m_cspace->setCurrentIndex(space);
    const int sectors = lutEditItemOf(m_gridSize, m_polar->sectors());
    if (sectors >= 0)
        m_gridSize->setCurrentIndex(sectors);
    if (m_source.width() > 0 && m_source.height() > 0)
        m_polar->setSourceImage(m_source);
    OnCurrNodeChanged();
    m_ready = true;
    if (m_isNew)
        OnDefferedUpdate();
}

void Adj_LUTedit_UI::OnCubeGridChanged()
{
    if (!m_ready)
        return;
    m_dirty3D = true;
    m_updateTimer->start();
}

void Adj_LUTedit_UI::OnCurrNodeChanged()
{
    const QPoint pos = m_polar->currNodePos();
    m_zoffNum->setText(QStringLiteral("%1,%2").arg(pos.x()).arg(pos.y()));
    const int v = int(std::floor(m_polar->currNodeZOff() * 100.0f + 0.5f)); // halves upward
    const SignalsBlocker b({m_sboxZOff, m_sldrZOff});
    m_sboxZOff->setValue(v);
    m_sldrZOff->setValue(v);
}

void Adj_LUTedit_UI::OnDefferedUpdate()
{
    if (!m_ready || !m_params)
        return;
    m_updateTimer->stop();
    // The published table is not changed under a preview run: cancel it
    // and come back every 5 ms until its finish has been taken.
    if (m_preview->Busy) {
        if (m_preview->isRunning())
            m_preview->Progress.setCanceled(true);
        if (!m_retryPending) {
            m_retryPending = true;
            QTimer::singleShot(5, this, [this] {
                m_retryPending = false;
                OnDefferedUpdate();
            });
        }
        return;
    }
    m_retryPending = false;
    if (m_dirty1D) {
        m_dirty1D = false;
        const int n = m_curveSize->value();
        m_work->Resize1D(n);
        if (!m_curves.empty()) {
            ChannelCurves curves;
            for (const auto& [id, points] : m_curves)
                curves[id].Points = points;
            CurveTableSet tables;
            BuildCurvesLUTs<float>(tables, curves, n);
            for (int id = 2; id <= 4; ++id) {
                const auto* t = TableOf<float>(tables, id);
                if (t && int(t->table().size()) == n)
                    m_work->Lut1D[id - 2] = t->table();
            }
            m_work->Valid1D = true;
        }
    }
    if (m_dirty3D) {
        m_dirty3D = false;
        buildGrid(*m_work, m_cubeSize->value());
    }
    *m_published = *m_work;
    ++m_params->Revision;
    m_params->Table = m_published;
    m_params->Trilinear = m_radioTrilinear->isChecked();
    emit DefferedUpdate();
    viewAreaChanged();
}

void Adj_LUTedit_UI::buildGrid(cLUT_1D3_3D& table, int n) const
{
    table.Resize3D(n);
    const int size = table.Size3D();
    if (size > 0)
        table.Valid3D = m_polar->makeLUTbyOffs(m_polar->colorSpace(), m_polar->gridData(), table.Grid3D.data, size);
}

void Adj_LUTedit_UI::flushUpdate()
{
    if (!m_ready || !(m_updateTimer->isActive() || m_retryPending || m_dirty1D || m_dirty3D))
        return;
    // A save takes the parameters' table: the edit still waiting for the
    // preview run is published first. The run is cancelled and its finish
    // taken now instead of from the event loop.
    if (m_preview->Busy) {
        m_preview->Progress.setCanceled(true);
        m_preview->WaitJob();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    OnDefferedUpdate();
}

void Adj_LUTedit_UI::viewAreaChanged()
{
    if (!m_ready || !m_params || !m_view->HasImage() || m_sourcePyramid.levelCount() < 1)
        return;
    GPU::FastViewport* v = m_view->ActiveViewport();
    if (!v)
        return;
    const DRect visible = v->VisibleImageRect(nullptr, true);
    const ISize full = m_sourcePyramid.size();
    auto bound = [](double x, int hi) { return int(std::clamp(x, 0.0, double(hi))); };
    IRect r(bound(std::floor(visible.left), full.w), bound(std::floor(visible.top), full.h),
            bound(std::ceil(visible.right), full.w), bound(std::ceil(visible.bottom), full.h));
    if (r.isEmpty() || !m_params->Table)
        return;
    PreviewThread& t = *m_preview;
    if (t.Busy) {
        if (t.isRunning()) {
            t.Restart = true;
            t.Progress.setCanceled(true);
        }
        return;
    }
    if (t.isRunning())
        return;
    t.Busy = true;
    t.Restart = false;
    const int e = std::clamp(LevelForZoom(m_view->ImageZoom(), m_previewPyramid.levelCount()), 0,
                             m_sourcePyramid.levelCount() - 1);
    if (e > 0) {
        const int step = (1 << e) - 1;
        r = IRect(r.left >> e, r.top >> e, (r.right + step) >> e, (r.bottom + step) >> e);
    }
    t.Source = DataStorage::PixelPlane(m_sourcePyramid.level(e));
    t.RequestRegion = r;
    t.Level = e;
    t.Revision = m_params->Revision;
    t.Table = m_params->Table;
    t.Trilinear = m_params->Trilinear;
    t.Completed = false;
    t.Progress.reset();
    t.StartJob();
}

void Adj_LUTedit_UI::previewFinishEvent()
{
    PreviewThread& t = *m_preview;
    // finished() is sent from the worker just before it ends: let it end, so
    // that the next start is not refused as still running.
    t.WaitJob();
    if (t.Restart) {
        QTimer::singleShot(0, this, &Adj_LUTedit_UI::viewAreaChanged);
    } else if (t.Completed && !t.Progress.isCanceled() && !t.UpdatedRegion.isEmpty() && t.LastLevel >= 0 &&
               t.LastLevel < m_previewPyramid.levelCount()) {
        if (m_previewPyramid.currentLevel() != t.LastLevel)
            m_previewPyramid.setCurrentLevel(t.LastLevel, true);
        const DataStorage::ChannelSet channels =
            m_previewPyramid.level(0).presentChannels(DataStorage::ChannelSet(0x3fffeu));
        m_previewPyramid.level(t.LastLevel).setData(t.Result, channels, t.UpdatedRegion, IPoint());
        m_previewPyramid.commitUpdates();
        t.UpdatedRegion.clear();
    }
    t.Busy = false;
    t.Restart = false;
}

void Adj_LUTedit_UI::zoomSample(int zoomVal)
{
    if (m_previewPyramid.levelCount() < 1)
        return;
    if (zoomVal > 0)
        m_view->SetImageZoom(zoomVal / 100.0, true);
    else if (!m_view->IsImageLargerThanViewport())
        m_view->Reset();
    else if (zoomVal == -1)
        m_view->FitFilled2Viewport(false);
    else if (zoomVal == -2)
        m_view->Fit2Viewport(false);
}

bool Adj_LUTedit_UI::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::Resize && m_previewPyramid.levelCount() > 0) {
        const QVariant v = m_zoom->currentData();
        if (v.isValid() && (v.toInt() == -1 || v.toInt() == -2))
            zoomSample(v.toInt());
    }
    return QDialog::eventFilter(watched, event);
}

QColor Adj_LUTedit_UI::PickColor(DataStorage::DataPyramid& pyramid, const IPoint& pt, GUI::colorButton* button,
                                 QLabel* label)
{
    DataStorage::PixelFormat format;
    if (pyramid.levelCount() > 0)
        format = pyramid.level(0).pixelFormat(DataStorage::ChannelSet(0x3fffeu));
    DataStorage::ColorExchange value =
        DataStorage::ColorExchange::fromPixel(format, CMM::profileOf(pyramid.profile()), nullptr);
    const DataStorage::PixelFormat as = value.pixelFormat();
    if (pyramid.levelCount() > 0 && as.count() >= 1 && as.count() <= 5) {
        const int a = std::clamp(pyramid.currentLevel(), 0, pyramid.levelCount() - 1);
        DataStorage::DataPyramid::Level& level = pyramid.level(a);
        const IPoint p(std::clamp(pt.x >> a, 0, std::max(level.size().w - 1, 0)),
                       std::clamp(pt.y >> a, 0, std::max(level.size().h - 1, 0)));
        level.getData(IRect(p.x, p.y, p.x + 1, p.y + 1), value.values, unsigned(as.pixelSize()), as);
    }
    const QColor shown = value.toQColor();
    button->setColor(shown);
    if (shown.alpha() == 0) {
        label->setText(QStringLiteral("RGB (,,)"));
        return shown;
    }
    QColor own = shown;
    if (value.colorSpace == DataStorage::ColorSpace_RGB) {
        // The pixel's own numbers: the same value read as the working space.
        DataStorage::ColorExchange raw = value;
        raw.profile.reset();
        own = raw.toQColor();
    }
    label->setText(QStringLiteral("RGB (%1,%2,%3)%4")
                       .arg(own.red())
                       .arg(own.green())
                       .arg(own.blue())
                       .arg(own.rgba() != shown.rgba() ? QStringLiteral("*") : QString()));
    return own;
}

void Adj_LUTedit_UI::OnEyeDropMoved(DataStorage::ColorExchange color, IPoint pt, bool mousePressed)
{
    Q_UNUSED(color);
    const ISize full = m_previewPyramid.size();
    if (m_previewPyramid.levelCount() < 1 || pt.x < 0 || pt.y < 0 || pt.x >= full.w || pt.y >= full.h) {
        m_polar->clearColorMark();
        return;
    }
    const QColor s = PickColor(m_sourcePyramid, pt, m_currentOrigin, m_labelOrigin);
    PickColor(m_previewPyramid, pt, m_currentRColor, m_labelRColor);
    if (s.alpha() == 0)
        m_polar->clearColorMark();
    else
        m_polar->setColorMark(s, mousePressed);
}

namespace {

// Whether control points make the straight line (at most two points, and two
// only when they are (0, 0) and (1, 1)).
bool lutEditIdentityCurve(const std::vector<CurveSpline::Point>& p)
{
    if (p.size() < 2)
        return true;
    if (p.size() > 2)
        return false;
    auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-6f; };
    return near(p[0].X, 0.0f) && near(p[0].Y, 0.0f) && near(p[1].X, 1.0f) && near(p[1].Y, 1.0f);
}

// The range handles of a curve: its first and last x, or 0 and 1 for the
// straight line.
std::pair<float, float> lutEditCurveRange(const std::vector<CurveSpline::Point>& p)
{
    if (p.size() >= 2 && !lutEditIdentityCurve(p))
        return {p.front().X, p.back().X};
    return {0.0f, 1.0f};
}

} // namespace

std::vector<CurveSpline::Point> Adj_LUTedit_UI::TableToCurvePoints(const std::vector<float>& v, float scale,
                                                                   float offset)
{
    const size_t n = v.size();
    const double last = n >= 2 ? double(n - 1) : 0.0;
    auto value = [&](double x) -> float {
        if (n == 0)
            return float(x);
        double t = x * double(scale) + double(offset);
        if (!(t > 0.0))
            t = 0.0;
        else if (t > 1.0)
            t = 1.0;
        t *= last;
        const size_t i = size_t(t);
        if (i + 1 >= n)
            return std::isfinite(v[n - 1]) ? v[n - 1] : 0.0f;
        const double f = t - double(i);
        const double y = (1.0 - f) * double(v[i]) + f * double(v[i + 1]);
        // A vector from a document may hold anything: no NaN reaches the fit.
        return std::isfinite(y) ? float(y) : 0.0f;
    };
    std::vector<int> levels(256);
    if (n < 3 || n > 64) {
        for (int i = 0; i < 256; ++i) {
            const double l = std::round(double(value(i / 255.0)) * 255.0); // halves away from zero
            levels[size_t(i)] = int(std::clamp(l, 0.0, 255.0));
        }
    } else {
        std::vector<CurveSpline::Point> knots(n);
        for (size_t k = 0; k < n; ++k) {
            const double x = double(k) / double(n - 1);
            knots[k] = {float(x), value(x)};
        }
        GUI::CurvePointsToSamples(knots, levels, 256, 256);
    }
    std::vector<CurveSpline::Point> points;
    if (!GUI::CurveSamplesToPoints(points, levels, 256)) {
        points.clear();
        for (int k = 0; k <= 10; ++k)
            points.push_back({k / 10.0f, std::clamp(value(k / 10.0), 0.0f, 1.0f)});
    }
    return points;
}

int Adj_LUTedit_UI::CurveIndexOf(int channel) const
{
    const auto it = m_curveIndex.find(channel);
    return it == m_curveIndex.end() ? -1 : it->second;
}

void Adj_LUTedit_UI::CurvesFromTable()
{
    m_curves.clear();
    const cLUT_1D3_3D& t = *m_work;
    if (t.Lut1D[0].empty())
        return;
    const bool same = t.Lut1D[0] == t.Lut1D[1] && t.Lut1D[0] == t.Lut1D[2];
    m_chkAllChs->setChecked(same);
    if (same) {
        const auto points = TableToCurvePoints(t.Lut1D[0], t.Scale1D[0], t.Offset1D[0]);
        for (int id = 2; id <= 4; ++id)
            m_curves[id] = points;
    } else {
        for (int id = 2; id <= 4; ++id)
            m_curves[id] = TableToCurvePoints(t.Lut1D[id - 2], t.Scale1D[id - 2], t.Offset1D[id - 2]);
    }
}

void Adj_LUTedit_UI::ShowCurves()
{
    {
        const SignalsBlocker b(m_curveBox);
        for (int id = 2; id <= 4; ++id) {
            const int k = CurveIndexOf(id);
            if (k < 0)
                continue;
            if (m_curveBox->CurveMode(k) != 0)
                m_curveBox->SetCurveMode(k, 0);
            const auto it = m_curves.find(id);
            const std::vector<CurveSpline::Point> points =
                it != m_curves.end() ? it->second : std::vector<CurveSpline::Point>{{0.0f, 0.0f}, {1.0f, 1.0f}};
            m_curveBox->SetPoints(k, points);
            m_curveBox->SetCurveVisible(k, id == m_curChannel || !lutEditIdentityCurve(points));
            if (id == m_curChannel)
                m_curveBox->SetCurrentCurve(k);
        }
    }
    ShowCurveRange();
}

void Adj_LUTedit_UI::ShowCurveRange()
{
    {
        const SignalsBlocker b(m_cbChannel);
        const int item = m_cbChannel->findData(m_curChannel);
        m_cbChannel->setCurrentIndex(item >= 0 ? item : 0);
    }
    const SignalsBlocker b(m_slRange);
    const int k = m_curveBox->CurrentCurve();
    const auto [lo, hi] = k >= 0 ? lutEditCurveRange(m_curveBox->GetCurve(k).points) : std::pair{0.0f, 1.0f};
    if (m_slRange->count() == 2) {
        m_slRange->setPosition(0, false, lo);
        m_slRange->setPosition(1, false, hi);
    } else {
        m_slRange->setValues({lo, hi});
    }
    m_slRange->setEnabled(true);
    m_slRange->setGradient(Qt::black, Qt::white);
}

void Adj_LUTedit_UI::ShowCurveBackground()
{
    QImage& cached = m_curveBackgrounds[m_curChannel];
    if (cached.isNull()) {
        const QRect inner = m_curveBox->contentsRect();
        const QSize size(inner.width() - 2 * m_curveBox->frameWidth(), inner.height() - 2 * m_curveBox->frameWidth());
        const auto found = std::find_if(m_histograms.begin(), m_histograms.end(),
                                        [this](const auto& h) { return int(h.channelId()) == m_curChannel; });
        if (found != m_histograms.end() && size.width() > 0 && size.height() > 0) {
            // Drawn from a list of this channel's histogram alone, under the
            // id the drawing reads as its composite.
            std::vector<DataStorage::HistogramData::Histogram> one{*found};
            one.front().setChannelId(18);
            QImage picture(size, QImage::Format_ARGB32);
            picture.fill(Qt::white);
            GUI::drawHistogramImage(picture, one, 18, false, Qt::white, CurveChannelColor(m_curChannel, 0.3));
            cached = picture;
        }
    }
    m_curveBox->SetBackground(cached.isNull() ? QPixmap() : QPixmap::fromImage(cached));
}

void Adj_LUTedit_UI::OnChannelsChanged(int index)
{
    const QVariant v = m_cbChannel->itemData(index);
    m_curChannel = v.isValid() ? v.toInt() : -1;
    ShowCurveBackground();
    ShowCurves();
}

void Adj_LUTedit_UI::OnCurveBoxResized()
{
    m_curveBackgrounds.clear();
    ShowCurveBackground();
}

void Adj_LUTedit_UI::OnCurveBoxChanged(int curve)
{
    if (m_curChannel == -1 || curve != CurveIndexOf(m_curChannel))
        return;
    std::vector<CurveSpline::Point> points;
    if (curve >= 0 && curve < m_curveBox->CurveCount())
        points = m_curveBox->GetCurve(curve).points;
    m_curves[m_curChannel] = points;
    {
        const SignalsBlocker b(m_slRange);
        const auto [lo, hi] = lutEditCurveRange(points);
        if (m_slRange->count() >= 2) {
            m_slRange->setPosition(0, false, lo);
            m_slRange->setPosition(1, false, hi);
        }
    }
    if (m_chkAllChs->isChecked()) {
        const SignalsBlocker b(m_curveBox);
        for (int id = 2; id <= 4; ++id) {
            if (id == m_curChannel)
                continue;
            m_curves[id] = points;
            const int k = CurveIndexOf(id);
            if (k < 0)
                continue;
            if (m_curveBox->CurveMode(k) != 0)
                m_curveBox->SetCurveMode(k, 0);
            m_curveBox->SetPoints(k, points);
        }
    }
    for (auto it = m_curves.begin(); it != m_curves.end();)
        it = lutEditIdentityCurve(it->second) ? m_curves.erase(it) : std::next(it);
    if (!m_curves.empty())
        m_dirty1D = true;
    else
        m_work->Resize1D(m_curveSize->value());
    if (m_ready)
        m_updateTimer->start();
}

void Adj_LUTedit_UI::OnCurvesSliderChanged(int handle, float x)
{
    float used = 0.0f;
    {
        const SignalsBlocker b(m_curveBox);
        used = handle == 0 ? m_curveBox->SetFirstPointX(x) : m_curveBox->SetLastPointX(x);
    }
    if (std::fabs(used - x) > 1e-6f) {
        const SignalsBlocker b(m_slRange);
        m_slRange->setPosition(handle, false, used);
    }
    OnCurveBoxChanged(CurveIndexOf(m_curChannel));
}

void Adj_LUTedit_UI::curveSizeEdited()
{
    if (m_curves.empty())
        return;
    m_dirty1D = true;
    if (m_ready)
        m_updateTimer->start();
}

void Adj_LUTedit_UI::on_btnReset1D_clicked()
{
    if (!m_work->Valid1D || m_curves.empty())
        return;
    m_work->Resize1D(m_curveSize->value());
    m_curves.clear();
    ShowCurves();
    OnDefferedUpdate();
}

void Adj_LUTedit_UI::on_btnRestore1D_clicked()
{
    if (!m_origTable || IsSameTable(*m_work, *m_origTable) || (!m_work->Valid1D && !m_origTable->Valid1D))
        return;
    const cLUT_1D3_3D& o = *m_origTable;
    m_work->Size1D = o.Size1D;
    m_work->Valid1D = o.Valid1D;
    m_work->Domain1D = o.Domain1D;
    for (int k = 0; k < 3; ++k) {
        m_work->Scale1D[k] = o.Scale1D[k];
        m_work->Offset1D[k] = o.Offset1D[k];
        m_work->Lut1D[k] = o.Lut1D[k];
    }
    m_curveSize->setValue(o.Size1D);
    CurvesFromTable();
    ShowCurves();
    // The restored vectors are the table's own: no rebuild from the curves.
    m_dirty1D = false;
    OnDefferedUpdate();
}

namespace {

bool lutEditNear(float x, float y)
{
    return std::fabs(x - y) <= 1e-6f;
}

// One stage of two tables (the 1D curves or the 3D grid): its switches, its
// domain's scale and offset when it has one, and its values when valid.
bool lutEditSameStage(bool validA, bool domainA, const float* scaleA, const float* offsetA, bool validB,
                      bool domainB, const float* scaleB, const float* offsetB,
                      std::initializer_list<std::pair<const std::vector<float>*, const std::vector<float>*>> values)
{
    if (domainA != domainB || validA != validB)
        return false;
    if (domainA)
        for (int k = 0; k < 3; ++k)
            if (!lutEditNear(scaleA[k], scaleB[k]) || !lutEditNear(offsetA[k], offsetB[k]))
                return false;
    if (validA)
        for (const auto& [x, y] : values)
            if (x->size() != y->size() || !std::equal(x->begin(), x->end(), y->begin(), lutEditNear))
                return false;
    return true;
}

} // namespace

bool Adj_LUTedit_UI::IsSameTable(const cLUT_1D3_3D& a, const cLUT_1D3_3D& b)
{
    auto blank = [](const cLUT_1D3_3D& t) { return t.Lut1D[0].empty() && t.Grid3D.data.empty(); };
    if (blank(a) && blank(b))
        return true;
    if (a.UsedTables != b.UsedTables)
        return false;
    if ((a.UsedTables & 1) &&
        !lutEditSameStage(a.Valid1D, a.Domain1D, a.Scale1D, a.Offset1D, b.Valid1D, b.Domain1D, b.Scale1D,
                          b.Offset1D, {{&a.Lut1D[0], &b.Lut1D[0]}, {&a.Lut1D[1], &b.Lut1D[1]}, {&a.Lut1D[2], &b.Lut1D[2]}}))
        return false;
    if ((a.UsedTables & 2) && !lutEditSameStage(a.Valid3D, a.Domain3D, a.Scale3D, a.Offset3D, b.Valid3D, b.Domain3D,
                                                b.Scale3D, b.Offset3D, {{&a.Grid3D.data, &b.Grid3D.data}}))
        return false;
    return true;
}

void Adj_LUTedit_UI::on_btnReset3D_clicked()
{
    if (!m_work->Valid3D) {
        m_radioTetrahedral->setChecked(true);
        return;
    }
    m_work->Resize3D(m_cubeSize->value());
    m_polar->resetOffsets();
    m_radioTetrahedral->setChecked(true);
    OnDefferedUpdate();
}

void Adj_LUTedit_UI::on_btnRestore3D_clicked()
{
    if (!m_origTable || IsSameTable(*m_work, *m_origTable) || (!m_work->Valid3D && !m_origTable->Valid3D))
        return;
    m_work->Grid3D = m_origTable->Grid3D;
    m_work->Valid3D = m_origTable->Valid3D;
    m_work->Domain3D = m_origTable->Domain3D;
    for (int k = 0; k < 3; ++k) {
        m_work->Scale3D[k] = m_origTable->Scale3D[k];
        m_work->Offset3D[k] = m_origTable->Offset3D[k];
    }
    (m_origTrilinear ? m_radioTrilinear : m_radioTetrahedral)->setChecked(true);
    const int n = m_work->Valid3D && m_work->Size3D() > 0 ? m_work->Size3D() : 25;
    m_cubeSize->setValue(n);
    if (m_storedGridSpace != 0)
        m_polar->setGridData(m_storedGridSpace, m_storedGrid);
    else
        m_work->Valid3D = m_polar->makeOffsByLUT(m_work->Grid3D);
    const int space = lutEditItemOf(m_cspace, m_polar->colorSpace());
    if (space >= 0)
        m_cspace->setCurrentIndex(space);
    const int sectors = lutEditItemOf(m_gridSize, m_polar->sectors());
    if (sectors >= 0)
        m_gridSize->setCurrentIndex(sectors);
    OnDefferedUpdate();
}

void Adj_LUTedit_UI::revert()
{
    if (!m_params)
        return;
    if (m_isNew || m_params->Revision > 0) {
        m_params->Revision = 0;
        m_params->Table = m_origTable;
        m_params->Trilinear = m_origTrilinear;
        emit DefferedUpdate();
    }
}

void Adj_LUTedit_UI::on_btnCancel_clicked()
{
    revert();
    m_closing = true;
    reject();
}

void Adj_LUTedit_UI::reject()
{
    if (!m_closing) {
        m_closing = true;
        revert();
    }
    QDialog::reject();
}

void Adj_LUTedit_UI::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        m_closing = true;
        revert();
    }
    event->accept();
}

Adjustment_LUT3D::sParams Adj_LUTedit_UI::localSet(const QString& name) const
{
    Adjustment_LUT3D::sParams p = *m_params;
    p.Name = name;
    p.Title = m_title->text();
    p.Comments.clear();
    for (const QString& line : m_comment->toPlainText().split(QLatin1Char('\n')))
        if (!line.isEmpty())
            p.Comments << line;
    p.Copyright = m_copyright->text();
    p.CreatedBy = m_created->text();
    // The model the grid was made in (a stored grid may use one the list
    // does not offer).
    p.TextData = GridStateToJson(m_polar->colorSpace(), m_polar->gridData());
    return p;
}

QString Adj_LUTedit_UI::startFolder() const
{
    const QString last = lutEditSetting();
    QString folder;
    if (last.isEmpty()) {
        try {
            folder = QFileInfo(Locations::locate(Locations::UserDocuments, QStringLiteral("/"))).absolutePath();
        } catch (const std::exception&) {
        }
    } else {
        folder = QFileInfo(last).absolutePath();
    }
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

namespace {

bool lutEditHasData(const Adjustment_LUT3D::sParams* p)
{
    const cLUT_1D3_3D* t = p ? p->Table.get() : nullptr;
    return t && ((!t->Lut1D[0].empty() && t->Valid1D) || (!t->Grid3D.data.empty() && t->Valid3D));
}

} // namespace

void Adj_LUTedit_UI::on_btnSave_clicked()
{
    if (!m_canSaveInPlace || !m_params)
        return;
    flushUpdate();
    if (!lutEditHasData(m_params)) {
        DialogHooks().message(3, lutEditText("No data to save"));
        return;
    }
    const QString cleaned = CleanName(m_fileName->text());
    if (cleaned.isEmpty()) {
        DialogHooks().message(3, lutEditText("Preset name not specified"));
        return;
    }
    if (cleaned.startsWith(QLatin1Char('.'))) {
        DialogHooks().message(3, lutEditText("Invalid preset name"));
        return;
    }
    const QString name = cleaned + formatSuffix();
    m_fileName->setText(name);
    LUT3DLibrary* library = LUT3DLibrary::Instance();
    if (!library) {
        DialogHooks().message(2, lutEditText("Error during saving of file"));
        return;
    }
    if (m_isNew) {
        const QString path = library->PathOf(name);
        if (path.isEmpty()) {
            DialogHooks().message(2, lutEditText("Error during saving of file"));
            return;
        }
        if (QFileInfo::exists(path)) {
            DialogHooks().message(1, lutEditText("Preset already exist", "DocumentFilters") + QLatin1Char('\n') + path);
            return;
        }
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
            DialogHooks().message(1, lutEditText("Cannot create folder", "Batching") + QLatin1Char('\n') + folder);
            return;
        }
    } else if (!DialogHooks().ask(this, lutEditText("Overwrite preset?"))) {
        return;
    }
    const Adjustment_LUT3D::sParams local = localSet(name);
    if (!library->Save(local, m_isNew)) {
        DialogHooks().message(2, lutEditText("Error during saving of file"));
        return;
    }
    *m_params = local;
    m_closing = true;
    accept();
}

void Adj_LUTedit_UI::on_btnSaveAs_clicked()
{
    flushUpdate();
    if (!lutEditHasData(m_params)) {
        DialogHooks().message(2, lutEditText("No data to save"));
        return;
    }
    const QString cleaned = CleanName(m_fileName->text());
    if (cleaned.isEmpty()) {
        DialogHooks().message(2, lutEditText("File name not specified"));
        return;
    }
    const QString suffix = formatSuffix();
    const QString name = cleaned + suffix;
    m_fileName->setText(name);
    const QString filter =
        lutEditText("3D LUTs", "Adjustment_LUT3D") + QStringLiteral(" (*%1)").arg(suffix);
    QString chosen = DialogHooks().saveFile(this, lutEditText("Export LUT", "DocumentFilters"), startFolder() + name,
                                            filter);
    if (chosen.isEmpty())
        return;
    if (!chosen.endsWith(suffix, Qt::CaseInsensitive))
        chosen += suffix;
    chosen.replace(QLatin1Char('\\'), QLatin1Char('/'));
    lutEditStoreSetting(chosen);
    if (!LUT3DLibrary::WriteFile(localSet(name), chosen))
        DialogHooks().message(2, lutEditText("Error during saving of file"));
}

void Adj_LUTedit_UI::on_btnSaveHald_clicked()
{
    flushUpdate();
    const QString cleaned = CleanName(m_fileName->text());
    if (cleaned.isEmpty()) {
        DialogHooks().message(2, lutEditText("File name not specified"));
        return;
    }
    const QString suffix = QStringLiteral(".png");
    const QString filter = lutEditText("Hald images", "Adjustment_LUT3D") + QStringLiteral(" (*%1)").arg(suffix);
    QString chosen =
        DialogHooks().saveFile(this, lutEditText("Save to Hald image"), startFolder() + cleaned + suffix, filter);
    if (chosen.isEmpty())
        return;
    if (!chosen.endsWith(suffix, Qt::CaseInsensitive))
        chosen += suffix;
    chosen.replace(QLatin1Char('\\'), QLatin1Char('/'));
    lutEditStoreSetting(chosen);
    // The table's grid follows the cube size only after an edit: one opened
    // without a grid of that size (curves only) has none yet. The image is
    // then of the grid the editor shows at that size, made aside, so that
    // the export changes neither the table being edited nor the published one.
    const cLUT_1D3_3D* table = m_work.get();
    cLUT_1D3_3D shown;
    if (m_cubeSize->value() != m_work->Size3D()) {
        buildGrid(shown, m_cubeSize->value());
        table = &shown;
    }
    const int level = m_haldLevel->currentData().toInt();
    if (level <= 0 || level * level != table->Size3D()) {
        DialogHooks().message(2, lutEditText("Error: cube size is not the square of hald-level"));
        return;
    }
    const QImage image = LUT3DLibrary::MakeHaldImage(table, level);
    if (image.isNull() || !LUT3DLibrary::WriteHaldImage(image, chosen))
        DialogHooks().message(3, lutEditText("Error during saving of file"));
}

} // namespace Pelor::Document
