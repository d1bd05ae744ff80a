// The entry points of the native layered format.

#include "fileformat/native/FileFormatPelor.h"

#include "cmm/planes/Thumbnail.h"
#include "datastorage/core/ProgressData.h"
#include "dataview/Guideline.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsPelor.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "fileformat/jpeg/JpegFileStruct.h"
#include "fileformat/native/PelorBlockOwners.h"
#include "fileformat/native/PelorChannels.h"
#include "fileformat/native/PelorContainer.h"
#include "fileformat/native/PelorDocumentBlocks.h"
#include "fileformat/native/PelorLayerRecords.h"
#include "fileformat/psd/PsdKeptRecord.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pelor::Document::FileFormat {

namespace {

// Sides asked of readPreview by LoadData and LoadPlane. LoadThumbnail also uses 256 as the largest
// request a stored preview may answer, and Save draws a missing preview at that side.
constexpr int kPreviewSide = 256;
constexpr int kJpegPreviewSide = 160;
// Block offsets count from behind the 16-bit active index, while the top-level view starts at that
// index, so 2 is added. With the view at byte 8, an entry offset of 100 is byte 110 of the file.
// GetThumbnailSizes starts its view at byte 10 and passes 0 instead, which gives the same byte.
constexpr uint64_t kTopLevelBase = 2;

// The file's structure and its top-level view, from the byte after the
// magic to the end of the device.
struct OpenedFile {
    // The order of these members matters: they are initialised as declared, top keeps the address
    // of file, and directory is read through top. Context() also stores the address of top in
    // context, so an OpenedFile has to stay where it was built while it is in use.
    PelorFileStruct file;
    BlockFileStruct top;
    BlockDirectory directory;
    BlockReadContext context;

    // The magic is stepped over (the probe has checked it) before the view
    // is opened behind it.
    explicit OpenedFile(QIODevice* device)
        : file(device), top(&file, (CheckMagic(file), 8), std::numeric_limits<uint64_t>::max()),
          directory(ReadBlockDirectory(top))
    {
    }

    // The index is the first value behind the magic. The seek is needed because reading the
    // directory and the blocks uses the same view and may have left it elsewhere.
    uint16_t ActiveIndex()
    {
        top.Seek(0);
        return top.ReadU16();
    }

    // The active index, 0 when it is not below the document count.
    uint16_t ActiveIndexWithin(int count)
    {
        // An index of 5 in a file of 2 documents gives 0. LoadPlane and LoadMetaInfo use this
        // fallback, while LoadData marks such a file as having no current document and
        // GetImageInfo returns false.
        const uint16_t active = ActiveIndex();
        return active < count ? active : 0;
    }

    // The read context with the tile pools indexed.
    BlockReadContext& Context()
    {
        // A null topView marks pools that are not indexed yet, so the work is done at the first
        // call and skipped afterwards. Functions that read only header fields can do without it.
        // The same context also gathers the damage and notes that the callers hand to setWarnings.
        if (!context.topView) {
            context.topView = &top;
            IndexTilePools(top, kTopLevelBase, directory, context);
        }
        return context;
    }

    // The document blocks in directory order (the older form counted first
    // when any is present).
    std::vector<const BlockEntry*> Documents() const
    {
        // The pointers refer to elements of directory, so they hold only as long as this object
        // lives and its directory is not changed.
        std::vector<const BlockEntry*> documents;
        for (const BlockEntry& entry : directory)
            if (entry.id == BlockId::Document || entry.id == BlockId::DocumentOld)
                documents.push_back(&entry);
        return documents;
    }

    BlockFileStruct Open(const BlockEntry& entry) { return OpenBlock(top, kTopLevelBase, entry); }

    // Reads one top-level block: a refusal inside it names the block
    // ("document 1 of 2 at byte 1,234: ...").
    template <class Name, class Body>
    void Read(const BlockEntry& entry, Name&& name, Body&& body)
    {
        // The name is passed as a callable, not as finished text, and the position is worked out
        // inside the same lambda. The body gets a view opened for this block alone.
        ReadingPart(
            [&] {
                // The offset comes from the file and can be any number. From 2^62 upwards it is
                // shown as 2^62, so that neither adding the base and the file start nor the
                // conversion to int64_t can overflow. This affects the message only: Open gets the
                // entry unchanged.
                constexpr uint64_t kFar = uint64_t(1) << 62;
                const uint64_t offset = entry.offset >= kFar ? kFar : kTopLevelBase + entry.offset;
                return QStringLiteral("%1 at byte %2").arg(name(), countText(top.FileStart() + int64_t(offset)));
            },
            [&] {
                BlockFileStruct view = Open(entry);
                body(view);
            });
    }

    // The active document's summary (its size, profile and metadata).
    ISize ReadSummary(const std::vector<const BlockEntry*>& documents, size_t index, CMM::cProfile::ptr_t& profile,
                      MetaData* metadata)
    {
        // The index must be below documents.size(), which the callers check first. The size is
        // returned, while profile and metadata are filled in place. LoadPlane may pass a null
        // metadata pointer.
        ISize size;
        Read(*documents[index], [&] { return documentName(index, documents.size()); },
             [&](BlockFileStruct& view) {
                 size = ReadDocumentSummary(view, documents[index]->id, Context(), profile, metadata);
             });
        return size;
    }

    // "document 1 of 2".
    static QString documentName(size_t index, size_t count)
    {
        return QStringLiteral("document %1 of %2").arg(index + 1).arg(count);
    }

    // The composite image into the plane; "Damaged file!" without one.
    void ReadComposite(DataStorage::PixelPlane& plane)
    {
        // A missing composite is an error here. LoadThumbnail looks for the block itself
        // beforehand, because it answers such a file with a plain false.
        const BlockEntry* composite = FindBlock(directory, BlockId::Composite);
        if (!composite)
            damaged(QStringLiteral("the top level's directory lists no composite image, %1")
                        .arg(BlockName(BlockId::Composite)));
        Read(*composite, [] { return QStringLiteral("the composite image"); },
             [&](BlockFileStruct& view) { ReadPlaneBlock(view, Context(), plane, nullptr); });
    }
};

// "Damaged file!" for a file whose directory lists no document.
[[noreturn]] void refuseNoDocument()
{
    damaged(QStringLiteral("the top level's directory lists no document, %1 or %2")
                .arg(BlockName(BlockId::Document), BlockName(BlockId::DocumentOld)));
}

// Once a single block of the older form is present, only that form counts: 2 older and 3 newer
// blocks give 2, and 0 older and 3 newer give 3. OpenedFile::Documents() lists both forms, so this
// count can be smaller than its size but not larger.
int documentCount(const BlockDirectory& directory)
{
    const auto count = [&](uint32_t id) {
        return int(std::count_if(directory.begin(), directory.end(), [id](const BlockEntry& e) { return e.id == id; }));
    };
    const int old = count(BlockId::DocumentOld);
    return old > 0 ? old : count(BlockId::Document);
}

// The Preview block wins over the JPEG one when both are listed. With neither, the image is left
// as it was and nothing is reported, so LoadData tests it with isNull(). The context must come
// from opened.Context(), so that the tile pools are indexed before the block is read.
void readPreview(OpenedFile& opened, BlockReadContext& context, QImage& image, int side, int jpegSide)
{
    const auto name = [] { return QStringLiteral("the preview"); };
    if (const BlockEntry* entry = FindBlock(opened.directory, BlockId::Preview))
        opened.Read(*entry, name, [&](BlockFileStruct& view) { ReadPreviewBlock(view, context, image, side); });
    else if (const BlockEntry* jpeg = FindBlock(opened.directory, BlockId::JpegPreview))
        opened.Read(*jpeg, name, [&](BlockFileStruct& view) { ReadJpegPreviewBlock(view, image, jpegSide); });
}

// Without `always`, an existing "/STD" section is kept as it is, even if it has no resolution.
// This has to run before setSize, which writes to the same section: afterwards the section would
// be found and the defaults skipped.
void setResolutionDefaults(MetaData& metadata, bool always)
{
    if (!always && metadata.HasSection("/STD"))
        return;
    MetaDataSection::ptr& std = metadata.GetSectionRW("/STD");
    std->SetValue("XResolution", 72.0);
    std->SetValue("YResolution", 72.0);
    std->SetValue("ResolutionUnit", 2);
}

void setSize(MetaData& metadata, const ISize& size)
{
    // Negative sides become 0, since a plain cast of -1 to uint would store 4294967295.
    MetaDataSection::ptr& std = metadata.GetSectionRW("/STD");
    std->SetValue("Width", uint(std::max(0, size.w)));
    std->SetValue("Height", uint(std::max(0, size.h)));
}

void setFileHints(MetaData& metadata)
{
    metadata.GetSectionRW("/TMP/FileHints")->SetValue("FileFormat", QStringLiteral("Pelor"));
}

// The older guide values of "/PELOR" as one "Guidelines" value.
void convertOlderGuides(MetaData& metadata, const ISize& size)
{
    // Looked up read-only first, so that metadata without the older values is left untouched and
    // GetSectionRW is called only when there is something to convert.
    const MetaDataSection::ptr& found = metadata.GetSection("/PELOR");
    if (!found || (!found->HasValue("GuidelinesHorz") && !found->HasValue("GuidelinesVert")))
        return;
    MetaDataSection::ptr& section = metadata.GetSectionRW("/PELOR");
    QString result;
    for (const char* key : {"GuidelinesHorz", "GuidelinesVert"}) {
        // "Guidelines" has ten letters, so the character at index 10 is the H or the V that tells
        // the two keys apart. Changing the key names means changing this test.
        const bool horizontal = key[10] == 'H';
        const QVariant value = section->GetValue(key);
        if (!section->HasValue(key) || !value.isValid())
            continue;
        for (const QString& part : value.toString().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            bool ok = false;
            const double v = part.toDouble(&ok);
            if (!ok || !std::isfinite(v))
                continue;
            // An older guide has one coordinate, so the other is set to the middle of the
            // document. In a document of 800 x 600, a horizontal guide at 100 becomes the point
            // (400, 100) with angle 0, and a vertical one at 50 becomes (50, 300) with angle 90.
            DataView::Guideline guide;
            guide.x = horizontal ? size.w * 0.5 : v;
            guide.y = horizontal ? v : size.h * 0.5;
            guide.angle = horizontal ? 0.0f : 90.0f;
            result += QStringLiteral("%1;").arg(DataView::GuidelineToString(guide));
        }
        // The older key goes even if none of its parts could be read. A "Guidelines" value already
        // there is replaced only when at least one guide was converted.
        section->RemoveValue(key);
    }
    if (!result.isEmpty())
        section->SetValue("Guidelines", result);
}

// Null options end here too, since dynamic_cast of a null pointer gives null. Save calls this
// inside guarded, which turns the exception into an error text and false. The two functions that
// prepare the options return silently instead.
FileSaveOptionsPelor& pelorOptions(const FileSaveOptionsPtr& options)
{
    auto* pelor = dynamic_cast<FileSaveOptionsPelor*>(options.get());
    if (!pelor)
        throw FileFormatError(QStringLiteral("The save options are not of the native format"));
    return *pelor;
}

// Both masks must have the bit: with capabilities 3 and used features 1, bit 1 is on and bit 2 is
// off.
bool featureOn(const FileSaveOptionsBase& options, uint32_t bit)
{
    return (options.m_capabilities & bit) && (options.m_usedFeatures & bit);
}

} // namespace

namespace {

// One text per thread, shared by the format objects used on that thread. It lets a caller read the
// error of its own call even when another thread uses the same object meanwhile and replaces
// m_error.
QString& threadError()
{
    thread_local QString error;
    return error;
}

QStringList& threadWarnings()
{
    thread_local QStringList warnings;
    return warnings;
}

QStringList& threadNotes()
{
    thread_local QStringList notes;
    return notes;
}

// A copy with storage of its own: the shared text is never shared with
// another thread's string, so its reference count changes only under the
// lock.
QString ownCopy(const QString& text) { return QString(text.constData(), text.size()); }

} // namespace

// The text is stored twice: for the calling thread, where no lock is needed, and in the object,
// where ErrorText can read it from another thread. A successful call does not clear either copy,
// so the text means something only after a failure.
void FileFormatPelor::setError(const QString& text)
{
    threadError() = ownCopy(text);
    const std::lock_guard lock(m_errorLock);
    m_error = ownCopy(text);
}

QString FileFormatPelor::CallError() { return threadError(); }

void FileFormatPelor::setWarnings(const QStringList& lines, const QStringList& notes)
{
    // Copying the list itself would share its storage and its strings between the thread's list
    // and the member. It is therefore rebuilt line by line, separately for each of the two.
    const auto ownCopies = [](const QStringList& from) {
        QStringList own;
        for (const QString& line : from)
            own << ownCopy(line);
        return own;
    };
    threadWarnings() = ownCopies(lines);
    threadNotes() = ownCopies(notes);
    const std::lock_guard lock(m_errorLock);
    m_warnings = ownCopies(lines);
    m_notes = ownCopies(notes);
}

QStringList FileFormatPelor::CallWarnings() { return threadWarnings(); }

QStringList FileFormatPelor::CallNotes() { return threadNotes(); }

QString FileFormatPelor::ErrorText() const
{
    // The copy is made before the lock is released, as the return value is built before the guard
    // is destroyed.
    const std::lock_guard lock(m_errorLock);
    return ownCopy(m_error);
}

// Runs the body and keeps exceptions from reaching the caller: they become an error text and
// false. A body that returns false by itself passes through without setting a text. `logged`
// decides whether a failure also goes to the log, which the metadata, size and thumbnail readers
// turn off.
bool FileFormatPelor::guarded(const char* operation, bool logged, const std::function<bool()>& body)
{
    QString error;
    try {
        return body();
    } catch (const FileFormatError& e) {
        error = e.m_message;
        if (logged)
            qCritical("FileFormatPelor::%s() : exception caught %s", operation, error.toUtf8().constData());
    } catch (...) {
        // Called within the handler because it takes no argument and the exception is current only
        // there.
        error = caughtFailureText();
        if (logged)
            qCritical("FileFormatPelor::%s() : exception caught", operation);
    }
    setError(error);
    return false;
}

// The reading functions call this first, since OpenedFile counts on a device that starts with the
// magic. A null device gives false without an error text.
bool FileFormatPelor::Probe(QIODevice* device)
{
    if (!device)
        return false;
    QString error;
    if (!openForProbe(device, error)) {
        setError(error);
        return false;
    }
    char magic[8] = {};
    // Peeking after the seek leaves the device at its start for the reader that follows. A failed
    // seek counts as -1 and is worded as 0 bytes below.
    const qint64 got = device->seek(0) ? device->peek(magic, 8) : -1;
    if (got == 8 && std::equal(magic, magic + 8, kPelorMagic))
        return true;
    setError(textWithCause("Bad File Format",
                           got < 8 ? QStringLiteral("the file holds %1, fewer than the 8 of the native "
                                                    "format's magic \"Pelor\\r\\n\\0\"")
                                         .arg(countOf(std::max<qint64>(got, 0), "byte", "bytes"))
                                   : QStringLiteral("the file does not start with the native format's magic "
                                                    "\"Pelor\\r\\n\\0\"")));
    return false;
}

bool FileFormatPelor::LoadData(QIODevice* device, NamedDocumentList& documents, DataStorage::ProgressData* progress)
{
    // Cleared before the probe, so that a refused file does not leave the warnings of the previous
    // call standing.
    setWarnings({});
    if (!Probe(device))
        return false;
    return guarded("LoadData", true, [&] {
        OpenedFile opened(device);
        const int count = documentCount(opened.directory);
        if (count == 0)
            refuseNoDocument();
        const uint16_t active = opened.ActiveIndex();
        DataStorage::ProgressStage stage(progress);
        BlockReadContext& context = opened.Context();
        TellDirectory(opened.directory, kNoBlockId, QStringLiteral("the top level"), opened.top.Described(),
                      context.damage, context.notes);

        QImage preview;
        readPreview(opened, context, preview, kPreviewSide, kJpegPreviewSide);
        // Remembered so that the changes to the current document further down are made only if
        // this call added a document to the list.
        const size_t before = documents.documents.size();
        const size_t blocks = opened.Documents().size();
        size_t document = 0;
        for (const BlockEntry& entry : opened.directory) {
            if (entry.id == BlockId::Document || entry.id == BlockId::DocumentOld) {
                // Counts the document blocks as the directory is walked, for the wording of errors
                // only: the second of three is "document 2 of 3".
                const size_t index = document++;
                opened.Read(entry, [&] { return OpenedFile::documentName(index, blocks); },
                            [&](BlockFileStruct& view) {
                                // Each document gets an equal share of the progress: with 4
                                // documents, 0.25 each.
                                if (progress)
                                    progress->nextStage(1.0 / count);
                                ReadDocumentBlock(view, entry.id, context, documents, progress);
                            });
            } else if (entry.id == BlockId::FileMetaData) {
                opened.Read(entry, [] { return QStringLiteral("the file's metadata"); }, [&](BlockFileStruct& view) {
                    // Read into an object of its own and assigned only afterwards, so a block that
                    // fails halfway leaves documents.metaData as it was. If several such blocks
                    // are listed, the last one stays.
                    MetaData::ptr metadata(new MetaData());
                    ReadMetaDataBlock(view, context, *metadata);
                    documents.metaData = metadata;
                });
            } else {
                // Every listed block must open, as it did before it was read.
                BlockFileStruct view = opened.Open(entry);
            }
        }
        // Has to follow the loop, because the context gathers damage and notes while the blocks
        // are read.
        setWarnings(context.damage, context.notes);
        // An index that fits no document becomes -1: index 3 with 2 documents, for instance.
        documents.current = active < documents.documents.size() ? int32_t(active) : -1;
        DocumentData* current = documents.Current();
        if (!current || documents.documents.size() == before)
            return true;
        if (!preview.isNull())
            current->SetThumbnail(0, 0, preview, QString());

        // A document without metadata gets a new, empty set. Detaching comes before the edits, and
        // SetMetaData hands the result back. The resolution defaults come before the size, as both
        // use "/STD".
        MetaData::ptr metadata = current->GetMetaData() ? current->GetMetaData() : MetaData::ptr(new MetaData());
        metadata.Detach();
        setResolutionDefaults(*metadata, false);
        setSize(*metadata, current->Size());
        convertOlderGuides(*metadata, current->Size());
        setFileHints(*metadata);
        current->SetMetaData(metadata);
        return true;
    });
}

// Delivers the stored composite image without reading the layers. Profile and metadata come from
// the summary of the active document. Both metadata and preview may be null, and the parts that
// fill them are then skipped.
bool FileFormatPelor::LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                                MetaData::ptr& metadata, QImage* preview, DataStorage::ProgressData* /*progress*/)
{
    setWarnings({});
    if (!Probe(device))
        return false;
    return guarded("LoadPlane", true, [&] {
        OpenedFile opened(device);
        const std::vector<const BlockEntry*> documents = opened.Documents();
        const int count = documentCount(opened.directory);
        if (count == 0)
            refuseNoDocument();
        const uint16_t active = opened.ActiveIndexWithin(count);
        BlockReadContext& context = opened.Context();
        if (preview)
            readPreview(opened, context, *preview, kPreviewSide, kJpegPreviewSide);

        opened.ReadComposite(plane);
        if (size_t(active) < documents.size())
            opened.ReadSummary(documents, active, profile, metadata.get());
        if (metadata) {
            // Follows ReadSummary and overwrites the resolution it may have brought with 72. The
            // size written next is that of the plane actually read, not the one in the summary.
            setResolutionDefaults(*metadata, true);
            setSize(*metadata, plane.size());
            setFileHints(*metadata);
        }
        CompactPlane(plane);
        setWarnings(context.damage, context.notes);
        return true;
    });
}

// A file that lists no document is not refused here: the metadata then gets the defaults and the
// format hint, and the result is true.
bool FileFormatPelor::LoadMetaInfo(QIODevice* device, const MetaData::ptr& metadata)
{
    setWarnings({});
    if (!Probe(device) || !metadata)
        return false;
    return guarded("LoadMetaInfo", false, [&] {
        OpenedFile opened(device);
        const std::vector<const BlockEntry*> documents = opened.Documents();
        const int count = documentCount(opened.directory);
        // Tells whether size was really read. Without a summary no Width and Height are written.
        bool summary = false;
        ISize size;
        if (count > 0) {
            const uint16_t active = opened.ActiveIndexWithin(count);
            BlockReadContext& context = opened.Context();
            if (size_t(active) < documents.size()) {
                CMM::cProfile::ptr_t profile;
                size = opened.ReadSummary(documents, active, profile, metadata.get());
                summary = true;
            }
            if (const BlockEntry* entry = FindBlock(opened.directory, BlockId::FileMetaData)) {
                opened.Read(*entry, [] { return QStringLiteral("the file's metadata"); }, [&](BlockFileStruct& view) {
                    // The block is read into a temporary set, because only its "PELOR" section is
                    // wanted. That section is copied after the document's summary has been read
                    // into the same metadata.
                    MetaData file;
                    ReadMetaDataBlock(view, context, file);
                    if (const MetaDataSection::ptr& pelor = file.GetSection("PELOR"))
                        CopyMetaSection(*metadata->GetSectionRW("PELOR"), *pelor);
                });
            }
        }
        setResolutionDefaults(*metadata, false);
        if (summary)
            setSize(*metadata, size);
        setFileHints(*metadata);
        // Takes the member directly and not Context(), which would index the tile pools of a file
        // without documents just to report on them.
        setWarnings(opened.context.damage, opened.context.notes);
        return true;
    });
}

// Reads only the fields at the head of the active document's block, so no tile pool is indexed.
// They lie one behind another after a name of variable length, which is why the values that are
// not needed must be read as well, in exactly this order.
bool FileFormatPelor::GetImageInfo(QIODevice* device, ImageInfo& info)
{
    setWarnings({});
    if (!Probe(device))
        return false;
    return guarded("GetImageInfo", false, [&] {
        OpenedFile opened(device);
        const uint16_t active = opened.ActiveIndex();
        const std::vector<const BlockEntry*> documents = opened.Documents();
        if (active >= documents.size())
            return false;
        BlockFileStruct view = opened.Open(*documents[active]);
        view.Seek(0);
        ReadUtf16String(view);
        const uint32_t width = view.ReadU32();
        const uint32_t height = view.ReadU32();
        // The top bit is masked off, and the remaining bits are a set with one bit per channel:
        // 0x80000007 becomes 7, which popcount counts as 3 channels.
        const uint32_t channels = view.ReadU32() & 0x7FFFFFFFu;
        // The byte is signed, so 0xFE is -2. Negative types double from 8 bits: -1 gives 8, -2
        // gives 16, -3 gives 32 and -4 gives 64. Others are a number of bytes: 2 gives 16 bits.
        const int type = int8_t(view.ReadU8());
        if (type < -4)
            return false;
        view.ReadU32();
        // Done before info is touched, so that a size refused with an exception leaves the
        // caller's values unchanged.
        CheckStoredSize(width, height, view);
        info.width = int(width);
        info.height = int(height);
        info.channels = int(__builtin_popcount(channels));
        info.colorModel = colorModelOfChannels(DataStorage::ChannelSet(channels));
        info.bitsPerSample = type < 0 ? 8 * (1 << (-1 - type)) : 8 * type;
        return true;
    });
}

QList<ISize> FileFormatPelor::GetThumbnailSizes(QIODevice* device)
{
    QList<ISize> sizes;
    setWarnings({});
    if (!Probe(device))
        return sizes;
    // The result of guarded is not used: if a later block fails, the sizes found before it are
    // still returned.
    guarded("GetThumbnailSizes", false, [&] {
        PelorFileStruct file(device);
        CheckMagic(file);
        file.ReadU16();
        // Starts behind the 8 bytes of magic and the 2 of the active index, so the blocks are
        // opened with base 0 in this function.
        BlockFileStruct top(&file, 10, std::numeric_limits<uint64_t>::max());
        const BlockDirectory directory = ReadBlockDirectory(top);
        // Composite and preview blocks both begin with a 32-bit value followed by width and
        // height, so one reader serves both without decoding pixels.
        const auto storedSize = [&](const BlockEntry& entry) {
            BlockFileStruct view = OpenBlock(top, 0, entry);
            view.Seek(0);
            view.ReadU32();
            const uint32_t width = view.ReadU32();
            const uint32_t height = view.ReadU32();
            CheckStoredSize(width, height, view);
            sizes.append(ISize(int(width), int(height)));
        };
        if (const BlockEntry* composite = FindBlock(directory, BlockId::Composite))
            storedSize(*composite);
        if (const BlockEntry* preview = FindBlock(directory, BlockId::Preview)) {
            storedSize(*preview);
        } else if (const BlockEntry* jpeg = FindBlock(directory, BlockId::JpegPreview)) {
            // The JPEG preview has no stored size in front, so it is taken from the stream's own
            // header. A header that does not give 1 adds no size and is not an error.
            BlockFileStruct view = OpenBlock(top, 0, *jpeg);
            JpegFileStruct stream(&view, 0);
            if (stream.ReadHeader(false, false) == 1)
                sizes.append(ISize(int(stream.Width()), int(stream.Height())));
        }
        return true;
    });
    return sizes;
}

bool FileFormatPelor::LoadThumbnail(QIODevice* device, QImage& image, int largestSide,
                                    DataStorage::ProgressData* /*progress*/)
{
    setWarnings({});
    if (!Probe(device))
        return false;
    return guarded("LoadThumbnail", false, [&] {
        OpenedFile opened(device);
        const uint16_t active = opened.ActiveIndex();
        BlockReadContext& context = opened.Context();
        // A request of up to 256 is answered from the stored preview, which spares reading the
        // whole composite. A request for 512, or a file without a preview, goes on to the
        // composite.
        if (largestSide <= kPreviewSide && (FindBlock(opened.directory, BlockId::Preview) ||
                                            FindBlock(opened.directory, BlockId::JpegPreview))) {
            readPreview(opened, context, image, largestSide, largestSide);
            setWarnings(context.damage, context.notes);
            return true;
        }
        const std::vector<const BlockEntry*> documents = opened.Documents();
        const int count = documentCount(opened.directory);
        if (count == 0)
            return false;
        CMM::cProfile::ptr_t profile;
        const size_t index = active < count ? active : 0u;
        if (index < documents.size()) {
            // Only the profile is wanted from the summary, so the metadata goes into a local set
            // that is thrown away.
            MetaData dropped;
            opened.ReadSummary(documents, index, profile, &dropped);
        }
        if (!FindBlock(opened.directory, BlockId::Composite))
            return false;
        DataStorage::PixelPlane plane;
        opened.ReadComposite(plane);
        // Must precede the scaling: thumbnail() gets nothing but the plane, so this is how the
        // document's profile reaches it.
        if (profile)
            plane.setProfile(profile);
        setWarnings(context.damage, context.notes);
        return DataStorage::thumbnail(image, plane, largestSide);
    });
}

FileSaveOptionsPtr FileFormatPelor::CreateSaveOptions(int model, int depth, const ISize& /*size*/,
                                                      unsigned capabilities, unsigned lost, const QString& section)
{
    // Differs from CreateSaveOptionsWithPanel only in the last argument, false here and true
    // there.
    return FileSaveOptionsPtr(new FileSaveOptionsPelor(this, model, depth, capabilities, lost, section, false));
}

FileSaveOptionsPtr FileFormatPelor::CreateSaveOptionsWithPanel(int model, int depth, const ISize& /*size*/,
                                                               unsigned capabilities, unsigned lost,
                                                               const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsPelor(this, model, depth, capabilities, lost, section, true));
}

void FileFormatPelor::PrepareDocumentForSave(const FileSaveOptionsPtr& options, const NamedDocumentList& documents,
                                             const DataStorage::PixelPlane& plane)
{
    auto* pelor = dynamic_cast<FileSaveOptionsPelor*>(options.get());
    if (!pelor)
        return;
    // Without their profiles, the documents go in the working profile (a
    // reader takes a document without one for it).
    const bool profiles = featureOn(*pelor, Profile);
    // A negative current index selects the last document: with 3 documents it becomes 2. For an
    // empty list last is -1, and std::max makes it 0.
    const int32_t last = int32_t(documents.documents.size()) - 1;
    pelor->m_currentDocument = documents.current < 0 ? std::max(last, 0) : documents.current;
    pelor->m_plane = plane;
    bool converted = false;
    QStringList lost;
    for (size_t k = 0; k < documents.documents.size(); ++k) {
        const NamedDocument& named = documents.documents[k];
        // Stays null when the profiles are saved or the entry has no document. The entry itself is
        // then used as it is.
        DocumentData::ptr_t inWorking =
            profiles || !named.document ? DocumentData::ptr_t() : DocumentInWorkingProfile(*named.document);
        // The records a PSD read kept with the layers go with their colours.
        if (inWorking)
            PsdKeptRecordsInWorkingProfile(*named.document, *inWorking.Detach());
        // One struct is added per entry, in list order and for entries without a document too. The
        // metadata lookup after the loop relies on this when it uses m_currentDocument as an index
        // into m_documents.
        pelor->m_documents.push_back(
            MakeDocumentStruct(inWorking ? NamedDocument{inWorking, named.name} : named, &lost));
        // The composite is the picture of the layers the file holds.
        if (inWorking && int32_t(k) == pelor->m_currentDocument)
            if (const DataStorage::PixelPlane picture = PictureOfConverted(inWorking); !picture.size().isEmpty()) {
                pelor->m_plane = picture;
                converted = true;
            }
    }
    DocumentData* current = documents.Current();
    // (A current document converted for a save without the profile has the
    // hints of a file without one.)
    pelor->m_metadata = converted ? pelor->m_documents[size_t(pelor->m_currentDocument)]->metadata
                        : current ? current->GetMetaData()
                                  : MetaData::ptr();
    pelor->m_listMetaData = documents.metaData;

    // The file hints, the duotone's inks among them, are not stored.
    StartSaveWarnings(pelor->m_metadata);
    TellMetadataLeftOut(*pelor, pelor->m_metadata);
    m_warnings << lost;
    // The picture saved is in the document's profile (a layer's plane
    // carries none). The preview is drawn from it as saved (Save), after
    // the conversion of a save without the profile: drawn before it, the
    // preview of such a save would come from other samples than the
    // preview of the same picture saved again. Without a picture it is the
    // root's thumbnail, the preview a native file was read with: coded
    // lossily once more, it would change at every save of a document that
    // did not change.
    if (plane.width() > 0 && plane.height() > 0) {
        // Left out for a converted document, whose picture has replaced the plane passed in: the
        // document's old profile would not describe those samples.
        if (current && !converted)
            pelor->m_plane.setProfile(PlaneProfile(plane, current->Profile()));
    } else if (pelor->m_writePreview && current) {
        QImage thumbnail;
        // If the root has no thumbnail either, m_preview is not set and Save draws the preview
        // from m_plane.
        current->Root()->GetThumbnail(thumbnail, false, -1);
        if (!thumbnail.isNull())
            pelor->m_preview = thumbnail;
    }
}

// Saves a single plane as a file of one document, so the current index is 0. The document's struct
// gets a plane object of its own on the heap, independent of the lifetime of the caller's
// reference.
void FileFormatPelor::SetPlaneForSave(const FileSaveOptionsPtr& options, const DataStorage::PixelPlane& plane,
                                      const CMM::cProfile::ptr_t& profile, const MetaData::ptr& metadata)
{
    auto* pelor = dynamic_cast<FileSaveOptionsPelor*>(options.get());
    if (!pelor)
        return;
    FileFormatBase::SetPlaneForSave(options, plane, profile, metadata);
    const DataStorage::PixelPlane::ptr_t shared(new DataStorage::PixelPlane(plane));
    pelor->m_documents.push_back(MakePlaneDocumentStruct(shared, profile, metadata));
    pelor->m_currentDocument = 0;
}

// Writes from front to back: magic, active index, blocks, tile pool, and the closing step over the
// gathered entries. A failure partway returns false, and the device may then hold the beginning of
// a file.
bool FileFormatPelor::Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData* progress)
{
    return guarded("Save", true, [&] {
        FileSaveOptionsPelor& set = pelorOptions(options);
        PelorFileStruct file(set.m_device);
        file.WriteBytes(kPelorMagic, 8);
        // The field has 16 bits, so the index is limited before the cast: -1 is written as 0 and
        // 70000 as 65535, where a bare cast would wrap to 4464.
        file.WriteU16(uint16_t(std::clamp<int32_t>(set.m_currentDocument, 0, 0xFFFF)));
        SubBlockList blocks;
        if (set.m_writePreview) {
            SelectCodec(file, LossyCodec);
            // A local copy, so an image drawn for this save is not kept in the options.
            QImage preview = set.m_preview;
            if (preview.isNull())
                DataStorage::thumbnail(preview, set.m_plane, kPreviewSide);
            blocks.Add(BlockId::Preview, WritePreviewBlock(file, preview));
        }
        // A codec outside the range from RawCodec to LossyCodec is replaced by ZipPredCodec and
        // not refused.
        const int codec = set.m_planeCodec >= RawCodec && set.m_planeCodec <= LossyCodec ? set.m_planeCodec
                                                                                       : int(ZipPredCodec);
        // Selected after the preview has been written, because the preview switched the file to
        // the lossy codec and the composite would otherwise be coded with it.
        SelectCodec(file, codec);
        blocks.Add(BlockId::Composite, WritePlaneBlock(file, set.m_plane));
        blocks.Add(BlockId::FileMetaData, WriteMetaDataBlock(file, set.m_listMetaData, false));
        const bool exif = featureOn(set, ExifIptc);
        const bool profile = featureOn(set, Profile);
        // Null entries are skipped, so they take no place among the document blocks written.
        for (const std::shared_ptr<PelorDocumentStruct>& document : set.m_documents)
            if (document)
                blocks.Add(BlockId::Document, WriteDocumentBlock(file, *document, exif, profile));
        // The pool comes after the blocks above and takes their entries. Finish has to be last,
        // when the list of entries is complete.
        WriteTilePool(file, blocks.entries, progress);
        blocks.Finish(file);
        return true;
    });
}

} // namespace Pelor::Document::FileFormat
