/*
 * Draws and sizes the rows of a font-family combo box, with the shared cache as the one place
 * where text is measured. FontComboBox::sizeHint drives the work: it walks the rows, and the
 * delegate's sizeHint fetches the sizes of a row from the cache and stores them in the model. From
 * these the combo box derives the widest sample and the popup width. The delegate's paint reads
 * the widest sample through a pointer into the combo box to place the sample column, and the event
 * handler applies the popup width when the box is resized.
 */
#include "gui/widgets/FontComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QListView>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <memory>

namespace Pelor::GUI {

namespace FontComboBoxFile {
namespace {

const char* const kSampleText = "Sample";
const int kSampleRole = Qt::UserRole + 1;

QMutex& cacheMutex()
{
    // A function-local static is built on first use, so the mutex exists whenever instance() first
    // runs, even during static initialisation.
    static QMutex mutex;
    return mutex;
}

// QComboBox::insertSeparator marks its rows with this text under the accessible description role.
bool isSeparator(const QModelIndex& index)
{
    return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

} // namespace
} // namespace FontComboBoxFile

FontSampleCache& FontSampleCache::instance()
{
    static std::unique_ptr<FontSampleCache> cache;
    // Held through creation and measureAll, so a second caller waits until the cache is filled.
    // QMutex is not recursive by default: calling instance() from measureAll would deadlock.
    QMutexLocker lock(&FontComboBoxFile::cacheMutex());
    if (!cache) {
        cache.reset(new FontSampleCache);
        cache->measureAll();
    }
    return *cache;
}

FontSampleCache& fontSampleCache()
{
    return FontSampleCache::instance();
}

FontSampleCache::FontSampleCache() : m_font(QApplication::font())
{
    // The application font in bold is only the starting font; a combo box whose font differs
    // replaces it through reset().
    m_font.setWeight(QFont::Bold);
}

int FontSampleCache::samplePointSize() const
{
    // One and a half times the resolved size in integer arithmetic: 9 points give 27 / 2 = 13.
    return QFontInfo(m_font).pointSize() * 3 / 2;
}

FontSampleCache::Sizes FontSampleCache::measure(const QString& family)
{
    ++m_measureCount;
    Sizes sizes;
    const QFontMetricsF nameMetrics(m_font);
    sizes.name = QSize(int(nameMetrics.horizontalAdvance(family)), int(nameMetrics.height()));
    QFont sampleFont = m_font;
    sampleFont.setPointSize(std::max(1, samplePointSize()));
    // Taken before the family is set, so the sample height comes from the measuring font and is
    // the same for each family; only the sample's width depends on the family.
    const int sampleHeight = int(QFontMetricsF(sampleFont).height());
    sampleFont.setFamily(family);
    const QString text = QString::fromLatin1(FontComboBoxFile::kSampleText);
    sizes.sample = QSize(int(QFontMetricsF(sampleFont).horizontalAdvance(text)), sampleHeight);
    // The name's size becomes the row's size hint, so it must be tall enough for the larger sample
    // beside it.
    sizes.name.setHeight(std::max(sizes.name.height(), sampleHeight));
    m_sizes.insert(family, sizes);
    return sizes;
}

void FontSampleCache::measureAll()
{
    // Left out of the measuring pass by exact name. sizesOf() still measures one of these if a row
    // asks for it.
    static const char* const skipped[] = {"Fixedsys", "Modern", "MS Sans Serif", "MS Serif", "Roman",
                                          "Script", "Small Fonts", "System", "Terminal"};
    for (const QString& family : m_database.families()) {
        if (std::any_of(std::begin(skipped), std::end(skipped),
                        [&family](const char* name) { return family == QLatin1String(name); }))
            continue;
        if (!m_sizes.contains(family))
            measure(family);
    }
}

FontSampleCache::Sizes FontSampleCache::sizesOf(const QString& family)
{
    const auto it = m_sizes.constFind(family);
    if (it != m_sizes.constEnd())
        return *it;
    return measure(family);
}

// m_measureCount is kept, so it goes on counting across resets.
void FontSampleCache::reset(const QFont& font)
{
    m_font = font;
    m_sizes.clear();
}

FontFamilyDelegate::FontFamilyDelegate(FontComboBox* comboBox, const int* widestSample)
    : QAbstractItemDelegate(comboBox), m_comboBox(comboBox), m_widestSample(widestSample),
      m_trueType(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fonttruetype-16.png")),
      m_bitmap(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fontbitmap-16.png"))
{
}

QSize FontFamilyDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A size already stored in the model wins, so a row is measured at most once as long as the
    // model keeps its value.
    const QVariant stored = index.data(Qt::SizeHintRole);
    if (stored.isValid())
        return stored.toSize();
    QSize name;
    QSize sample;
    if (FontComboBoxFile::isSeparator(index)) {
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, option.widget);
        name = QSize(frame, frame);
    } else {
        const FontSampleCache::Sizes sizes = fontSampleCache().sizesOf(index.data(Qt::DisplayRole).toString());
        name = sizes.name;
        sample = sizes.sample;
    }
    // Storing the sizes changes nothing visible.
    if (auto* model = const_cast<QAbstractItemModel*>(index.model())) {
        // setData would emit dataChanged and make the view lay itself out again while it is still
        // asking for sizes. The earlier blocking state is put back afterwards.
        const bool was = model->blockSignals(true);
        model->setData(index, name, Qt::SizeHintRole);
        // A separator leaves the sample at its default, invalid size, so it gets no sample role
        // and does not count towards the widest sample.
        if (sample.isValid())
            model->setData(index, sample, FontComboBoxFile::kSampleRole);
        model->blockSignals(was);
    }
    return name;
}

void FontFamilyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    if (FontComboBoxFile::isSeparator(index)) {
        QStyleOption separator(option);
        // The line spans the whole viewport, which can be wider than the rectangle of the item.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            separator.rect.setWidth(view->viewport()->width());
        style->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &separator, painter, option.widget);
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->fillRect(option.rect, option.palette.brush(QPalette::Highlight));
        QPen pen(option.palette.brush(QPalette::HighlightedText), 0, Qt::SolidLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
    }
    // The painter is saved only for selected rows, so the font is kept by hand for the others.
    const QFont savedFont = painter->font();
    const bool rtl = option.direction == Qt::RightToLeft;
    QRect textRect = option.rect;
    // A row without this role gives 0 and is drawn without an icon, its text 4 pixels in from the
    // edge.
    const int kind = index.data(Qt::UserRole).toInt();
    if (kind < 1) {
        if (rtl)
            textRect.setRight(textRect.right() - 4);
        else
            textRect.setLeft(textRect.left() + 4);
    } else {
        const QIcon& icon = kind == 1 ? m_bitmap : m_trueType;
        const QSize actual = icon.actualSize(option.rect.size());
        const QRect iconRect =
            QStyle::alignedRect(option.direction, Qt::AlignLeft | Qt::AlignVCenter, actual, option.rect);
        icon.paint(painter, iconRect, Qt::AlignLeft | Qt::AlignVCenter);
        if (rtl)
            textRect.setRight(iconRect.left() - 4);
        else
            textRect.setLeft(iconRect.right() + 1 + 4);
    }
    painter->setFont(option.font);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());

    // The column start depends on the widest sample, not on this row's own, so the samples line
    // up. In a row from 0 to 199 with a widest sample of 60, the column starts at 199 - 60 - 15 =
    // 124.
    const int widest = m_widestSample ? *m_widestSample : -1;
    QRect column = option.rect;
    if (rtl)
        column.setRight(option.rect.left() + widest + 15);
    else
        column.setLeft(option.rect.right() - widest - 15);
    QFont sampleFont = option.font;
    sampleFont.setFamily(index.data(Qt::DisplayRole).toString());
    sampleFont.setPointSize(std::max(1, fontSampleCache().samplePointSize()));
    painter->setFont(sampleFont);
    const QFontMetrics metrics(sampleFont);
    const QString sample = QString::fromLatin1(FontComboBoxFile::kSampleText);
    if (metrics.ascent() <= option.rect.height()) {
        painter->drawText(column, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, sample);
    } else {
        // Families with a tall ascent are placed by the bounds of their glyphs instead of their
        // line height. With a row 20 high at top 0 and glyphs 12 high, the baseline is at (12 +
        // 20) / 2 = 16.
        const int baseline =
            option.rect.top() + (metrics.tightBoundingRect(sample).height() + option.rect.height()) / 2;
        painter->drawText(QPoint(column.left(), baseline), sample);
    }
    painter->setFont(savedFont);
    if (selected)
        painter->restore();
}

FontComboBox::FontComboBox(QWidget* parent) : QComboBox(parent)
{
    // The delegate gets the address, not the value, so it sees each later result of sizeHint().
    setItemDelegate(new FontFamilyDelegate(this, &m_widestSample));
}

void FontComboBox::showPopup()
{
    QComboBox::showPopup();
    emit ShowPopup();
}

void FontComboBox::hidePopup()
{
    QComboBox::hidePopup();
    emit HidePopup();
}

QSize FontComboBox::sizeHint() const
{
    const QSize base = QComboBox::sizeHint();
    // The rows are walked only when the base hint has changed. m_baseHint starts out invalid, so
    // the first call gets through.
    if (base == m_baseHint)
        return base;
    m_baseHint = base;
    FontSampleCache& cache = fontSampleCache();
    // The cache holds sizes for one font at a time. This has to come before the loop, whose calls
    // to the delegate read from it.
    if (cache.measuringFont() != font() || cache.isEmpty())
        cache.reset(font());
    int widestName = 20;
    int widestSample = -1;
    if (qobject_cast<FontFamilyDelegate*>(itemDelegate()) && count() > 0) {
        int names = 0;
        for (int i = 0; i < count(); ++i) {
            const QModelIndex index = model()->index(i, modelColumn(), rootModelIndex());
            QStyleOptionViewItem option;
            option.initFrom(this);
            const QSize name = itemDelegate()->sizeHint(option, index);
            names = std::max(names, name.width());
            // The same role as kSampleRole, filled by the sizeHint call just above, so it must be
            // read after that call.
            const QVariant sample = index.data(Qt::UserRole + 1);
            if (sample.isValid())
                widestSample = std::max(widestSample, sample.toSize().width());
        }
        widestName = names + 20;
    }
    m_widestSample = widestSample;
    // A widest name of 150 and a widest sample of 60 give 150 + 20 + 60 = 230.
    m_popupWidth = widestName + widestSample;
    return base;
}

bool FontComboBox::event(QEvent* event)
{
    if (event->type() == QEvent::Resize && m_popupWidth > 0)
        if (auto* list = qobject_cast<QListView*>(view()))
            if (QWidget* popup = list->window(); popup && popup != window())
                popup->setFixedWidth(m_popupWidth);
    return QComboBox::event(event);
}

} // namespace Pelor::GUI
