// Every field of a layer through the layered reader and every layered PSD
// writer, judged by psd-tools over files other programs wrote: the tree our
// read builds against psd-tools' reading of the file, and psd-tools'
// reading of the PSD, PSB and native-then-PSD saves against its reading of
// the file, field by field and layer by layer. The native file read back
// is our model of the file again.
//
// PELOR_PSD_FIELDS_DIR names a folder whose every .psd and .psb (gzipped
// or not) is taken in place of the table (a run over a whole corpus).

#include "tests/fileformat/psd/PsdTestSupport.h"
#include "tests/fileformat/svg/SvgDocumentSupport.h"

#include "document/combiner/LayerCombiner.h"
#include "document/layers/LayerGroup.h"
#include "document/workspace/DocumentComposite.h"
#include "fileformat/psd/PsdKeys.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace PsdLayerFieldsTestFile {

namespace {

using Pelor::DataStorage::PixelPlane;
using namespace Pelor::Document;
using namespace Pelor::Test::Psd;

// Outside files of the table, under tests/data: what each holds of the
// fields.
const char* const kFiles[] = {
    // Every blend key of a layer record, in groups two deep, pass-through
    // and not.
    "psd-outside/blend-modes__rgb-blend-modes.psd.gz",
    // Hidden groups and layers.
    "psd-outside/hidden-groups.psd.gz",
    // A disabled user mask.
    "psd-outside/mask-disabled.psd.gz",
    // A mask positioned relative to its layer, a clipped adjustment in a
    // pass-through group.
    "psd-outside/passthrough_clipping_mask_adjustment.psd.gz",
    // Fill opacities below full beside opacities.
    "psd-outside/transparency__fill-opacity.psd.gz",
    "psd-peers/agpsd_fill-opacity_src.psd.gz",
    // Unicode names beyond the Pascal name's reach: an emoji, Cyrillic in a
    // PSB whose Pascal names are in another encoding, Chinese.
    "psd-outside/layer-name-emoji.psd.gz",
    "psd-outside/2layers.psb.gz",
    "psd-peers/agpsd_blend-mode_src.psd.gz",
    // A layer without a name; names ending in a NUL, which XML cannot hold.
    "psd-peers/descriptors__stroke-color-descriptors-hsb-with-rgb-mode.psd.gz",
    "psd-peers/records-name-ending-in-nul.psd.gz",
    // An empty group.
    "psd-peers/empty-group.psd.gz",
    // Clipping to a group; clipping inside a group beside a hidden layer of
    // Soft Light ("smud").
    "psd-outside/group-clipping__group-clipping.psd.gz",
    "psd-outside/clipping-mask5.psd.gz",
    // Closed groups; groups of Screen and Normal around adjustments.
    "psd-outside/group-drop-shadows__src.psd.gz",
    "psd-outside/adjustments__adjustment_nested_composition_5.psd.gz",
    // 16-bit and 32-bit layers in a PSB; a 16-bit and a 32-bit layer mask
    // of levels between the 8-bit ones.
    "psd-outside/16bit5x5.psb.gz",
    "psd-outside/32bit5x5.psb.gz",
    "psd-outside/adjustments__threshold_16bits_grayscale.psd.gz",
    "psd-outside/colormodes__4x4_32bit_rgb.psd.gz",
    // Mask densities and feathers, real user masks beside vector masks.
    "psd-outside/layer_mask_data.psd.gz",
    "psd-peers/layer_params.psd.gz",
    // Frames of an animation, each with a channel past the colours (not
    // kept, and told); a single layer without a transparency channel that
    // the file does not mark as the background (not locked, saved without
    // one).
    "psd-outside/lantern__src.psd.gz",
    "psd-outside/layer-offsets-read__src.psd.gz",
    // A disabled vector mask on a pixel layer beside shapes' vector masks.
    "psd-outside/vector-mask-disabled.psd.gz",
};

// psd-tools' reading of each layer of each file, in its order (bottom
// first, a group before its content), one JSON object a line after "L",
// "E" after each file: its depth in the tree, name (the Unicode name where
// the record has one), Pascal name, group or not, psd-tools' kind, section kind (1 open, 2
// closed), visibility, the transparency-protected flag, opacity, fill
// opacity, blend mode (a group's from its section), clipping, the locks
// block's value (-1 without one), the record's rectangle, the user mask as
// it applies (the real one where the channel holds a rendering of the
// vector mask; the MD5 of it laid on the page at its default colour, its
// relative, disabled and inverted flags, and whether it hides anything),
// the mask densities and feathers, the vector mask (its inverted, unlinked
// and disabled flags and the MD5 of its path records), whether the layer
// has a transparency channel, and the MD5 of each pixel channel on the record's rectangle,
// the colours left out where the transparency is zero and floating-point
// samples within 0 to 1, as the program holds them (docs/formats.md: the
// clamp past half a 16-bit step is told). A channel past the colour mode's
// (the one the editor's animation documents give every frame) is not kept:
// its id is listed under "extra", with the record's number (from 1, file
// order), which the load's words must name; and whether the record's flags
// mark its pixel data irrelevant to the picture (0x10 with 0x8). After the
// layers, "R" and the "lyid" id of every record, dividers too, in file
// order (null for none).
const char* const kFieldReader = R"(import io, json, hashlib, warnings, logging
warnings.filterwarnings('ignore'); logging.disable(logging.CRITICAL)
from psd_tools import PSDImage
from psd_tools.constants import Tag
def key(k):
    v = getattr(k, 'value', k)
    return v.decode('latin-1') if isinstance(v, bytes) else str(v)
def md5(a):
    return hashlib.md5(np.ascontiguousarray(a).tobytes()).hexdigest()
def fields(p):
    W, H = p.width, p.height
    dt = {1: np.uint8, 8: np.uint8, 16: '>u2', 32: '>f4'}[p.depth]
    full = {1: 255, 8: 255, 16: 65535, 32: 1.0}[p.depth]
    colours = {0: 1, 1: 1, 2: 1, 3: 3, 4: 4, 8: 1, 9: 3}.get(int(p.color_mode), 0)
    out = []
    records = p._record.layer_and_mask_information.layer_info
    records = list(records.layer_records) if records is not None and records.layer_records else []
    def walk(group, depth):
        for l in group:
            r = l._record
            b = r.tagged_blocks
            has = lambda tag: b is not None and tag in b
            sect = b.get_data(Tag.SECTION_DIVIDER_SETTING) if has(Tag.SECTION_DIVIDER_SETTING) else \
                b.get_data(Tag.NESTED_SECTION_DIVIDER_SETTING) if has(Tag.NESTED_SECTION_DIVIDER_SETTING) else None
            locks = b.get_data(Tag.PROTECTED_SETTING) if has(Tag.PROTECTED_SETTING) else -1
            f = dict(depth=depth, name=l.name, pascal=r.name, group=l.is_group(), kind=l.kind,
                     section=int(sect.kind) if sect is not None else 0, visible=bool(r.flags.visible),
                     tprot=bool(r.flags.transparency_protected), opacity=int(r.opacity),
                     fill=int(b.get_data(Tag.BLEND_FILL_OPACITY)) if has(Tag.BLEND_FILL_OPACITY) else 255,
                     blend=key(l.blend_mode), clipping=int(r.clipping), locks=int(getattr(locks, 'value', locks)),
                     bounds=[r.left, r.top, r.right, r.bottom])
            md = r.mask_data
            raw = {}
            for info, data in zip(r.channel_info, l._channels):
                cid = int(info.id)
                if cid == -2 and md is not None:
                    rc = (md.left, md.top, md.right, md.bottom)
                elif cid == -3 and md is not None and md.real_flags is not None:
                    rc = (md.real_left, md.real_top, md.real_right, md.real_bottom)
                else:
                    rc = (r.left, r.top, r.right, r.bottom)
                w, h = rc[2] - rc[0], rc[3] - rc[1]
                a = np.frombuffer(data.get_data(w, h, p.depth, p.version), dt).reshape(h, w) if w > 0 and h > 0 else None
                raw[cid] = (rc, a)
            applies = None
            if md is not None:
                if not md.flags.user_mask_from_render:
                    applies = (md.flags, md.background_color, -2)
                elif md.real_flags is not None:
                    applies = (md.real_flags, md.real_background_color, -3)
            f['mask'] = None
            f['maskparams'] = None
            if applies is not None:
                flags, colour, cid = applies
                page = np.full((H, W), full if colour else 0, dt)
                rc, a = raw.get(cid, (None, None))
                if a is not None:
                    x0, y0, x1, y1 = max(rc[0], 0), max(rc[1], 0), min(rc[2], W), min(rc[3], H)
                    if x1 > x0 and y1 > y0:
                        page[y0:y1, x0:x1] = a[y0 - rc[1]:y1 - rc[1], x0 - rc[0]:x1 - rc[0]]
                f['mask'] = dict(page=md5(page), relative=bool(flags.pos_relative_to_layer),
                                 disabled=bool(flags.mask_disabled), invert=bool(flags.invert_mask),
                                 hides=bool((page < full).any()))
            if md is not None and md.parameters:
                q = md.parameters
                f['maskparams'] = [q.user_mask_density, q.user_mask_feather, q.vector_mask_density,
                                   q.vector_mask_feather]
            alpha = raw.get(-1, (None, None))[1]
            f['transparency'] = -1 in raw
            channels = {}
            for cid, (rc, a) in raw.items():
                if cid < -1 or cid >= colours:
                    continue
                if a is None:
                    channels[str(cid)] = 'empty'
                    continue
                if cid >= 0 and alpha is not None and alpha.shape == a.shape:
                    a = np.where(alpha == 0, 0, a)
                if p.depth == 32:
                    a = np.clip(a, 0, 1)
                channels[str(cid)] = md5(a)
            f['channels'] = channels
            vm = b.get_data(Tag.VECTOR_MASK_SETTING1) if has(Tag.VECTOR_MASK_SETTING1) else \
                b.get_data(Tag.VECTOR_MASK_SETTING2) if has(Tag.VECTOR_MASK_SETTING2) else None
            f['vmask'] = None
            if vm is not None:
                path = io.BytesIO()
                vm.path.write(path)
                f['vmask'] = dict(invert=bool(vm.invert), unlinked=bool(vm.not_link), disabled=bool(vm.disable),
                                  paths=hashlib.md5(path.getvalue()).hexdigest())
            f['irrelevant'] = bool(r.flags.photoshop_v5_later and r.flags.pixel_data_irrelevant)
            f['extra'] = sorted(cid for cid in raw if cid >= colours)
            f['record'] = next((k + 1 for k, q in enumerate(records) if q is r), 0)
            out.append(f)
            if l.is_group():
                walk(l, depth + 1)
    walk(p, 0)
    ids = [int(q.tagged_blocks.get_data(Tag.LAYER_ID)) if q.tagged_blocks is not None and
           Tag.LAYER_ID in q.tagged_blocks else None for q in records]
    return out, ids
for path in sys.argv[1:]:
    out, ids = fields(PSDImage.open(path))
    for f in out:
        print('L ' + json.dumps(f, sort_keys=True))
    print('R ' + json.dumps(ids))
    print('E')
)";

using Reading = std::vector<QJsonObject>;

// psd-tools' readings of the files, in one run, and the "lyid" id of each
// file's every record in file order (null for none); empty on failure.
std::vector<Reading> psdToolsFields(const QStringList& paths, std::vector<QJsonArray>* recordIds)
{
    QByteArray out;
    if (!runPsdPython(QString::fromLatin1(kFieldReader), paths, &out))
        return {};
    std::vector<Reading> files(1);
    recordIds->clear();
    for (const QByteArray& line : out.split('\n')) {
        if (line == "E")
            files.emplace_back();
        else if (line.startsWith("L "))
            files.back().push_back(QJsonDocument::fromJson(line.mid(2)).object());
        else if (line.startsWith("R "))
            recordIds->push_back(QJsonDocument::fromJson(line.mid(2)).array());
    }
    files.pop_back();
    return files.size() == size_t(paths.size()) && recordIds->size() == files.size() ? files : std::vector<Reading>();
}

// The records' ids a save gives against those of the file, in file order:
// each id read that no record before it has and that is not 0 as read;
// any other a new one, none of the file's, and told as the layer's (a
// record read without an id takes one silently); every id of the save
// given once.
QStringList idDifferences(const QJsonArray& file, const QJsonArray& save, const QStringList& told)
{
    const auto idOf = [](const QJsonValue& v) { return qint64(v.toDouble()); };
    QStringList out;
    std::map<qint64, int> saved;
    for (const QJsonValue& v : save) {
        if (v.isNull() || idOf(v) == 0)
            out << QStringLiteral("a record of the save has no id");
        else if (++saved[idOf(v)] == 2)
            out << QStringLiteral("the save gives id %1 twice").arg(idOf(v));
    }
    if (file.size() != save.size())
        return out << QStringLiteral("%1 records where the file has %2").arg(save.size()).arg(file.size());
    std::set<qint64> read, taken;
    for (const QJsonValue& v : file)
        if (!v.isNull())
            read.insert(idOf(v));
    int renumbered = 0;
    for (int k = 0; k < file.size(); ++k) {
        const QJsonValue was = file[k];
        const qint64 is = idOf(save[k]);
        if (!was.isNull() && idOf(was) != 0 && taken.insert(idOf(was)).second) {
            if (is != idOf(was))
                out << QStringLiteral("record %1: id %2, was %3").arg(k + 1).arg(is).arg(idOf(was));
            continue;
        }
        if (read.count(is))
            out << QStringLiteral("record %1: renumbered as %2, an id of the file").arg(k + 1).arg(is);
        renumbered += was.isNull() ? 0 : 1;
    }
    const auto words = told.filter(QRegularExpression(QStringLiteral(
        "^layer '.*': its (group's closing record's )?id (\\d+ as read is another layer's too|as read is 0, "
        "which is no id) \\(it is saved as \\d+\\)$")));
    if (words.size() != renumbered)
        out << QStringLiteral("%1 ids read are renumbered, the save tells %2").arg(renumbered).arg(words.size());
    return out;
}

// Our model's fields of each layer, in psd-tools' order: depth, kind, name, group
// or not, section kind (groups: 2 collapsed, 1 open), visibility, opacity
// and fill opacity as bytes, blend mode as its record key, clipping, locks
// and the user mask ("none", "on", "off").
Reading modelFields(const DocumentData& document)
{
    Reading out;
    const std::function<void(const LayerGroup&, int)> walk = [&](const LayerGroup& group, int depth) {
        const auto children = group.Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            const Layer& layer = **it;
            const auto* inner = dynamic_cast<const LayerGroup*>(&layer);
            const LayerCombiner* combiner = layer.Combiner().get();
            QJsonObject f;
            f[QStringLiteral("depth")] = depth;
            f[QStringLiteral("kind")] = layer.Kind();
            f[QStringLiteral("name")] = layer.Name();
            f[QStringLiteral("group")] = inner != nullptr;
            f[QStringLiteral("section")] = inner ? (layer.Flags() & Layer::GroupCollapsed ? 2 : 1) : 0;
            f[QStringLiteral("visible")] = (layer.Flags() & Layer::Visible) != 0;
            f[QStringLiteral("opacity")] = combiner ? int(std::lround(combiner->Opacity() * 255.0)) : 255;
            f[QStringLiteral("fill")] = combiner ? int(std::lround(combiner->FillOpacity() * 255.0)) : 255;
            f[QStringLiteral("blend")] =
                Pelor::Document::FileFormat::fourCCText(Pelor::Document::FileFormat::BlendModeKey(
                    combiner ? combiner->Mode() : 2));
            f[QStringLiteral("clipping")] = (layer.Flags() & Layer::ClippedToBelow) ? 1 : 0;
            f[QStringLiteral("locks")] = int(layer.Locks());
            f[QStringLiteral("mask")] = !layer.Mask() ? QStringLiteral("none")
                                        : (layer.Channels().bits() & Layer::kMaskBit.bits()) ? QStringLiteral("on")
                                                                                             : QStringLiteral("off");
            out.push_back(f);
            if (inner)
                walk(*inner, depth + 1);
        }
    };
    walk(*document.Root(), 0);
    return out;
}

// Whether psd-tools' reading of the layer at `index` (bottom first) is the
// editor's background: the bottom record, a layer without a transparency
// channel whose transparency the record's flags protect.
bool background(const QJsonObject& f, size_t index)
{
    return index == 0 && !f[QStringLiteral("group")].toBool() && !f[QStringLiteral("transparency")].toBool() &&
           f[QStringLiteral("tprot")].toBool();
}

// The locks our model holds for a record psd-tools reads at `index` (the
// locks block's transparency 0x1, pixels 0x2, position 0x4, all
// 0x80000000; a record without one: its transparency-protected flag, and
// the background has its transparency and position locked).
int expectedLocks(const QJsonObject& f, size_t index)
{
    const qint64 block = f[QStringLiteral("locks")].toVariant().toLongLong();
    if (block >= 0) {
        const uint32_t v = uint32_t(block);
        if (v & 0x80000000u)
            return 0x10;
        return (v & 0x1 ? 0x4 : 0) | (v & 0x2 ? 0x2 : 0) | (v & 0x4 ? 0x1 : 0);
    }
    if (background(f, index))
        return 0x5;
    return f[QStringLiteral("tprot")].toBool() ? 0x4 : 0;
}

// The user mask as it applies: "none", "on", "off", or "white" where it
// hides nothing (a mask of the default white and no rectangle, as records
// carry for densities or a fill layer's mask), which a model may hold as a
// mask or none.
QString appliedMask(const QJsonObject& f)
{
    const QJsonObject m = f[QStringLiteral("mask")].toObject();
    if (m.isEmpty())
        return QStringLiteral("none");
    if (!m[QStringLiteral("hides")].toBool() && !m[QStringLiteral("invert")].toBool())
        return QStringLiteral("white");
    return m[QStringLiteral("disabled")].toBool() ? QStringLiteral("off") : QStringLiteral("on");
}

QString text(const QJsonValue& v)
{
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    return v.toVariant().toString();
}

// The fields of our model that differ from psd-tools' reading of the file.
QStringList modelDifferences(const Reading& model, const Reading& file)
{
    // A file of no layers reads as its merged image, one layer or none.
    if (file.empty() && model.size() <= 1)
        return {};
    if (model.size() != file.size())
        return {QStringLiteral("%1 layers read where psd-tools reads %2").arg(model.size()).arg(file.size())};
    QStringList out;
    for (size_t k = 0; k < file.size(); ++k) {
        const QJsonObject& m = model[k];
        const QJsonObject& f = file[k];
        const auto differs = [&](const char* field, const QString& ours, const QString& theirs) {
            if (ours != theirs)
                out << QStringLiteral("layer %1 '%2': %3 %4, psd-tools %5")
                           .arg(k)
                           .arg(f[QStringLiteral("name")].toString(), QLatin1String(field), ours, theirs);
        };
        // A layer read without a name is named on opening, as a new one is.
        if (!f[QStringLiteral("name")].toString().isEmpty())
            differs("name", m[QStringLiteral("name")].toString(), f[QStringLiteral("name")].toString());
        for (const char* field : {"depth", "group", "visible", "opacity", "fill", "blend", "clipping"})
            differs(field, text(m[QLatin1String(field)]), text(f[QLatin1String(field)]));
        if (f[QStringLiteral("group")].toBool())
            differs("section", text(m[QStringLiteral("section")]), text(f[QStringLiteral("section")]));
        differs("locks", QString::number(m[QStringLiteral("locks")].toInt()), QString::number(expectedLocks(f, k)));
        // An artboard's clip is held as its group's mask.
        const QString mask = appliedMask(f);
        const bool artboard = f[QStringLiteral("kind")].toString() == QLatin1String("artboard");
        if (!((mask == QLatin1String("white") || (artboard && mask == QLatin1String("none"))) &&
              m[QStringLiteral("mask")].toString() != QLatin1String("off")))
            differs("mask", m[QStringLiteral("mask")].toString(), mask);
    }
    return out;
}

// The locks a record at `index` gives, its block's where it has one, else
// its transparency-protected flag, or for the background its transparency
// and position locked (a writer writes the block where a file had none,
// holding the same).
qint64 recordLocks(const QJsonObject& f, size_t index)
{
    const qint64 block = f[QStringLiteral("locks")].toVariant().toLongLong();
    if (block >= 0)
        return block;
    if (background(f, index))
        return 0x5;
    return f[QStringLiteral("tprot")].toBool() ? 0x1 : 0;
}

// The channels past the colour mode's that psd-tools reads of the file's
// layers and our load does not tell of: each is told as damage ("record 3
// lists channel 4, ...") or counted, by its id, in the note of the layers
// whose extra channel is not kept, which names them where it names eight
// or fewer.
QStringList untoldExtraChannels(const Reading& file, const QStringList& warnings, const QStringList& notes)
{
    static const QRegularExpression noteLine(
        QStringLiteral("^the extra channel (\\d+) of ([\\d,]+) layers? is not kept \\((.*)\\): "));
    std::map<int, int> counted;
    std::map<int, QString> named;
    for (const QString& line : notes)
        if (const QRegularExpressionMatch m = noteLine.match(line); m.hasMatch()) {
            counted[m.captured(1).toInt()] += m.captured(2).remove(QLatin1Char(',')).toInt();
            named[m.captured(1).toInt()] += m.captured(3);
        }
    std::map<int, int> layers;
    QStringList out;
    for (const QJsonObject& f : file)
        for (const QJsonValue& v : f[QStringLiteral("extra")].toArray()) {
            const int id = v.toInt();
            const QString damage =
                QStringLiteral("record %1 lists channel %2,").arg(f[QStringLiteral("record")].toInt()).arg(id);
            if (std::any_of(warnings.begin(), warnings.end(), [&](const QString& w) { return w.contains(damage); }))
                continue;
            ++layers[id];
            const QString name = f[QStringLiteral("name")].toString();
            if (counted[id] <= 8 && !name.isEmpty() && !named[id].contains(QLatin1Char('"') + name + QLatin1Char('"')))
                out << QStringLiteral("the layer '%1': its channel %2 is not named").arg(name).arg(id);
        }
    for (const auto& [id, n] : layers)
        if (counted[id] != n)
            out << QStringLiteral("%1 layers have channel %2 untold as damage, the note counts %3")
                       .arg(n)
                       .arg(id)
                       .arg(counted[id]);
    for (const auto& [id, n] : counted)
        if (n && !layers.count(id))
            out << QStringLiteral("the note counts %1 layers with channel %2, psd-tools reads none").arg(n).arg(id);
    return out;
}

// The start of a save's line of the layer, its NULs shown as "\0" as
// the save shows them.
QString toldPrefix(const QString& name)
{
    return QStringLiteral("layer '%1': ").arg(QString(name).replace(QChar(0), QLatin1String("\\0")));
}

// The fields psd-tools reads of a save that differ from its reading of the
// file, but for the kind, pixels and rectangle of a layer the save tells it
// wrote as drawn here (a type, smart object or adjustment saved as pixels,
// a record that held no pixels).
QStringList saveDifferences(const Reading& file, const Reading& save, const QStringList& told)
{
    if (file.size() != save.size())
        return {QStringLiteral("%1 layers where the file has %2").arg(save.size()).arg(file.size())};
    QStringList out;
    for (size_t k = 0; k < file.size(); ++k) {
        const QJsonObject& f = file[k];
        const QJsonObject& s = save[k];
        const QString name = f[QStringLiteral("name")].toString();
        const QString prefix = toldPrefix(name);
        const bool drawn = std::any_of(told.begin(), told.end(), [&](const QString& line) {
            return line.startsWith(prefix) && (line.contains(QLatin1String(" is saved as pixels")) ||
                                               line.contains(QLatin1String("saved as drawn here")));
        });
        const auto differs = [&](const char* field, const QString& was, const QString& is) {
            if (was != is)
                out << QStringLiteral("layer %1 '%2': %3 %4, was %5").arg(k).arg(name, QLatin1String(field), is, was);
        };
        for (const char* field : {"depth", "name", "pascal", "group", "section", "visible", "opacity", "fill", "blend",
                                  "clipping", "maskparams"})
            differs(field, text(f[QLatin1String(field)]), text(s[QLatin1String(field)]));
        // The vector mask as read, but turned off where the save says so
        // (pixels drawn here that reach past it).
        QJsonValue vmask = f[QStringLiteral("vmask")];
        if (vmask.isObject() && std::any_of(told.begin(), told.end(), [&](const QString& line) {
                return line.startsWith(prefix) && line.contains(QLatin1String("its vector mask is saved turned off"));
            })) {
            QJsonObject off = vmask.toObject();
            off[QStringLiteral("disabled")] = true;
            vmask = off;
        }
        differs("vmask", text(vmask), text(s[QStringLiteral("vmask")]));
        differs("locks", QString::number(recordLocks(f, k)), QString::number(recordLocks(s, k)));
        // The mask as it applies: where it hides nothing, as none.
        const auto mask = [](const QJsonObject& r) {
            QJsonObject m = r[QStringLiteral("mask")].toObject();
            if (m.isEmpty() || (!m[QStringLiteral("hides")].toBool() && !m[QStringLiteral("invert")].toBool()))
                return QStringLiteral("none");
            return text(m);
        };
        differs("mask", mask(f), mask(s));
        if (!drawn) {
            differs("kind", text(f[QStringLiteral("kind")]), text(s[QStringLiteral("kind")]));
            differs("irrelevant", text(f[QStringLiteral("irrelevant")]), text(s[QStringLiteral("irrelevant")]));
            differs("bounds", text(f[QStringLiteral("bounds")]), text(s[QStringLiteral("bounds")]));
            differs("pixels", text(f[QStringLiteral("channels")]), text(s[QStringLiteral("channels")]));
        }
    }
    return out;
}

// The fields of our model that our reading of its SVG save does not give
// back and the save did not tell: the SVG writer writes each layer's name,
// place in the tree and opacity (a raster layer's too, which it wrote and
// read as full before); a setting it does not write (visibility,
// blend mode, fill opacity, clipping, the masks) must be named in the
// layer's line, and an adjustment layer, which it leaves out, too.
QStringList svgDifferences(const Reading& model, const Reading& back, const QStringList& told)
{
    QStringList out;
    const auto toldOf = [&](const QString& name, const char* words) {
        const QString prefix = toldPrefix(name);
        return std::any_of(told.begin(), told.end(), [&](const QString& line) {
            return line.startsWith(prefix) && line.contains(QLatin1String(words));
        });
    };
    size_t j = 0;
    for (size_t k = 0; k < model.size(); ++k) {
        const QJsonObject& m = model[k];
        const QString name = m[QStringLiteral("name")].toString();
        if (m[QStringLiteral("kind")].toInt() == Layer::AdjustKind || toldOf(name, "and is not kept")) {
            if (!toldOf(name, "is not kept"))
                out << QStringLiteral("layer %1 '%2': an adjustment left out without a word").arg(k).arg(name);
            continue;
        }
        // An empty group, saved so, reads back as none (its layers are
        // compared with their places as read back).
        if (toldOf(name, "the group is saved empty")) {
            if (j < back.size() && back[j][QStringLiteral("name")].toString() == name &&
                back[j][QStringLiteral("group")].toBool())
                ++j;
            continue;
        }
        if (j >= back.size()) {
            out << QStringLiteral("layer %1 '%2': not in the save").arg(k).arg(name);
            continue;
        }
        const QJsonObject& b = back[j++];
        const auto differs = [&](const char* field, const char* words) {
            if (text(m[QLatin1String(field)]) != text(b[QLatin1String(field)]) && (!words || !toldOf(name, words)))
                out << QStringLiteral("layer %1 '%2': %3 %4, was %5")
                           .arg(k)
                           .arg(name, QLatin1String(field), text(b[QLatin1String(field)]), text(m[QLatin1String(field)]));
        };
        // A name XML cannot hold is saved with U+FFFD, and told.
        const QString saved = b[QStringLiteral("name")].toString();
        if (saved != name &&
            !std::any_of(told.begin(), told.end(), [&](const QString& line) {
                return line.startsWith(QLatin1String("the layer name '")) &&
                       line.contains(QStringLiteral("' is saved as '%1'").arg(saved));
            }))
            differs("name", nullptr);
        for (const char* field : {"depth", "group", "opacity"})
            differs(field, nullptr);
        differs("visible", "its hidden state");
        // A pass-through group is an SVG group, whose Normal layers draw
        // alike in a Normal group.
        if (!(m[QStringLiteral("group")].toBool() && m[QStringLiteral("blend")].toString() == QLatin1String("pass") &&
              b[QStringLiteral("blend")].toString() == QLatin1String("norm")))
            differs("blend", "its blend mode");
        differs("fill", "its fill opacity");
        differs("clipping", "its clipping");
        differs("mask", "its mask");
    }
    for (; j < back.size(); ++j)
        out << QStringLiteral("layer '%1' of the save is added").arg(back[j][QStringLiteral("name")].toString());
    return out;
}

// The table's files under tests/data, or every .psd and .psb of the folder
// PELOR_PSD_FIELDS_DIR names; each name and its bytes.
std::vector<std::pair<std::string, QByteArray>> filesToCompare()
{
    std::vector<std::pair<std::string, QByteArray>> files;
    const QString folder = qEnvironmentVariable("PELOR_PSD_FIELDS_DIR");
    if (folder.isEmpty()) {
        for (const char* name : kFiles)
            files.emplace_back(name, testDataBytes(name));
        return files;
    }
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.psd"), QStringLiteral("*.psb"),
                                                       QStringLiteral("*.psd.gz"), QStringLiteral("*.psb.gz")},
                                                      QDir::Files, QDir::Name)) {
        QByteArray bytes = readAll(QDir(folder).filePath(name));
        if (name.endsWith(QLatin1String(".gz"))) {
            QByteArray inflated;
            bytes = Pelor::Test::Vector::inflateAll(bytes, inflated, 16 + MAX_WBITS) ? inflated : QByteArray();
        }
        files.emplace_back(name.toStdString(), bytes);
    }
    return files;
}

// Each file read as the converter reads it: our tree holds what psd-tools
// reads of each layer (name, place in the tree, a group's open or closed
// section, visibility, opacity, fill opacity, blend mode, clipping, locks,
// the user mask and whether it is on). Saved as PSD and PSB as the
// converter saves, and through the native format (whose file read back is
// the same tree) then as PSD: psd-tools reads each save's layers as it
// reads the file's, the Pascal name, the record's rectangle, the mask as it
// applies on the page with its flags, densities and feathers, the vector
// mask with its flags and paths, whether the pixel data are irrelevant to
// the picture, and the pixels of every channel too, but for what a save
// tells it wrote as drawn here; and every record's id as the file's where
// the file gives it once and not 0, else a new one, told where the file
// gave one.
TEST(PsdLayerFields, EveryFieldOfALayerIsReadAndSavedAsPsdToolsReadsIt)
{
    if (!havePsdTools())
        GTEST_SKIP() << "psd-tools (python3-psd-tools) is needed to read the files' layers";
    QTemporaryDir dir;
    QStringList paths;
    std::vector<std::string> names;
    std::vector<Reading> models;
    std::vector<QStringList> told;
    std::vector<LoadedDocument> loads;
    for (const auto& [name, original] : filesToCompare()) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(original.isEmpty());
        LoadedDocument loaded = loadDocument(original, false);
        if (!loaded.ok) {
            // A colour mode the reader refuses (a multichannel file) is
            // told as such; it has no layers to compare.
            EXPECT_FALSE(loaded.error.isEmpty());
            continue;
        }
        ASSERT_TRUE(loaded.document);
        const PixelPlane composite = CompositeDocuments(loaded.list);
        QStringList toldPsd, toldPsb, toldNative, toldThrough;
        const QByteArray psd = saveAsConverter(loaded.document, composite, 1, &toldPsd);
        const QByteArray psb = saveAsConverter(loaded.document, composite, 2, &toldPsb);
        const QByteArray native = Pelor::Test::Native::saveDocuments(loaded.list, composite, 2, true, &toldNative);
        NamedDocumentList back = Pelor::Test::Native::loadDocuments(native);
        ASSERT_EQ(back.documents.size(), 1u);
        const QByteArray through =
            saveAsConverter(back.documents.front().document, CompositeDocuments(back), 1, &toldThrough);
        const Reading model = modelFields(*loaded.document);
        EXPECT_EQ(modelFields(*back.documents.front().document), model) << "the native file read back";
        QStringList toldSvg;
        const Pelor::Test::Svg::Loaded svg = Pelor::Test::Svg::loadDocument(Pelor::Test::Svg::savedSvg(loaded.document, &toldSvg, &composite));
        if (svg.document)
            EXPECT_EQ(svgDifferences(model, modelFields(*svg.document), toldSvg).join(QLatin1Char('\n')).toStdString(),
                      "")
                << "the SVG save read back";
        else
            EXPECT_FALSE(svg.error.isEmpty()) << "an SVG save that reads back as nothing";
        const std::string stem = std::to_string(names.size());
        paths << writeTemp(dir, (stem + "-file.psd").c_str(), original)
              << writeTemp(dir, (stem + "-saved.psd").c_str(), psd) << writeTemp(dir, (stem + "-saved.psb").c_str(), psb)
              << writeTemp(dir, (stem + "-native.psd").c_str(), through);
        names.push_back(name);
        models.push_back(model);
        loads.push_back(loaded);
        told.push_back(toldPsd);
        told.push_back(toldPsb);
        told.push_back(toldNative + toldThrough);
    }
    ASSERT_FALSE(names.empty());
    std::vector<QJsonArray> recordIds;
    const std::vector<Reading> readings = psdToolsFields(paths, &recordIds);
    ASSERT_EQ(readings.size(), size_t(paths.size())) << "psd-tools failed";
    for (size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        const Reading& file = readings[4 * k];
        EXPECT_EQ(modelDifferences(models[k], file).join(QLatin1Char('\n')).toStdString(), "") << "our read";
        EXPECT_EQ(untoldExtraChannels(file, loads[k].warnings, loads[k].notes).join(QLatin1Char('\n')).toStdString(),
                  "")
            << "the extra channels our read does not keep";
        const char* const saves[] = {"the PSD save", "the PSB save", "the native file saved as PSD"};
        for (size_t n = 0; n < 3; ++n) {
            EXPECT_EQ(saveDifferences(file, readings[4 * k + 1 + n], told[3 * k + n]).join(QLatin1Char('\n')).toStdString(),
                      "")
                << saves[n];
            EXPECT_EQ(idDifferences(recordIds[4 * k], recordIds[4 * k + 1 + n], told[3 * k + n])
                          .join(QLatin1Char('\n'))
                          .toStdString(),
                      "")
                << saves[n] << ": the records' ids";
        }
    }
}

} // namespace

} // namespace PsdLayerFieldsTestFile
