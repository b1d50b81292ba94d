/*
 * Shares decoded pictures between all stores, so a file shown in several places is held in memory
 * once. Take and TakeBlank look in a common map of weak entries, decode or draw on a miss, and let
 * Hold count the use in this store. Resource then answers by the generated name until Release or
 * ReleaseAll drops it. The map and the serial number have no lock, so calls must stay on one
 * thread.
 */
#include "uikit/picture_store.h"

#include "uikit/bitmap_file.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <sys/stat.h>

namespace uikit {

struct SharedPicture {
    QString key; // the file's path, or the blank's size
    QString name;
    QPixmap pixmap;
};

namespace {

const QString kNamePrefix = QStringLiteral("vesk-picture:");

struct FileEntry {
    std::weak_ptr<const SharedPicture> picture;
    // Only compared, never dereferenced: the deleter needs it to recognise its entry when the weak
    // pointer has already expired.
    const SharedPicture* raw = nullptr;
    qint64 size = -1;
    qint64 stamp = 0;
    qint64 checkedMs = 0; // when the file was last looked at
};

// A file shown again within this time is not looked at again: a burst of
// messages shows the same emoticons thousands of times.
constexpr qint64 kRecheckMs = 1000;

qint64 NowMs() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

// The pictures some store holds, by file. It outlives every store, so a
// picture freed at exit still finds it.
std::unordered_map<QString, FileEntry>& Files() {
    static auto* files = new std::unordered_map<QString, FileEntry>;
    return *files;
}

std::shared_ptr<const SharedPicture> MakeShared(const QString& key, QPixmap pixmap) {
    static quint64 serial = 0;
    // A fresh serial gives each decoded version its own name, so text holding the old version of a
    // changed file still finds the old picture.
    auto* made = new SharedPicture{key, kNamePrefix + QString::number(++serial), std::move(pixmap)};
    return std::shared_ptr<const SharedPicture>(made, [](const SharedPicture* gone) {
        auto& files = Files();
        const auto it = files.find(gone->key);
        // After a file changed, its entry already belongs to the newer picture; freeing the older
        // one must leave that entry alone.
        if (it != files.end() && it->second.raw == gone) files.erase(it);
        delete gone;
    });
}

std::shared_ptr<const SharedPicture> Known(const QString& key, qint64 size, qint64 stamp) {
    auto& files = Files();
    const auto it = files.find(key);
    if (it == files.end() || it->second.size != size || it->second.stamp != stamp) return nullptr;
    return it->second.picture.lock();
}

void Remember(const std::shared_ptr<const SharedPicture>& picture, qint64 size, qint64 stamp) {
    Files()[picture->key] = FileEntry{picture, picture.get(), size, stamp};
}

// A file is decoded again only when its size or time changed.
std::shared_ptr<const SharedPicture> SharedFile(const QString& path) {
    const qint64 now = NowMs();
    auto& files = Files();
    // A hit here does not renew checkedMs, so even a steady burst looks at the file again: checked
    // at 5000, it is reused at 5999 and examined at 6000.
    if (const auto it = files.find(path);
        it != files.end() && now - it->second.checkedMs < kRecheckMs)
        if (auto recent = it->second.picture.lock()) return recent;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    const qint64 size = st.st_size;
    const qint64 stamp = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (auto known = Known(path, size, stamp)) {
        files[path].checkedMs = now;
        return known;
    }
    const QImage image = DecodePictureFile(path);
    if (image.isNull()) return nullptr;
    auto picture = MakeShared(path, QPixmap::fromImage(image));
    Remember(picture, size, stamp);
    files[path].checkedMs = now;
    return picture;
}

} // namespace

bool IsStoredPictureName(const QString& name) {
    return name.startsWith(kNamePrefix);
}

CPictureStore::CPictureStore() = default;
CPictureStore::~CPictureStore() = default;

std::optional<CPictureStore::Use> CPictureStore::Take(const QString& path) {
    auto picture = SharedFile(path);
    if (!picture) return std::nullopt;
    return Hold(std::move(picture));
}

CPictureStore::Use CPictureStore::TakeBlank(QSize size) {
    // The leading control character keeps blanks apart from ordinary file paths in the shared map.
    // Size and stamp are always 0, so a blank never counts as changed.
    const QString key = QStringLiteral("\u0001blank %1x%2").arg(size.width()).arg(size.height());
    auto picture = Known(key, 0, 0);
    if (!picture) {
        QPixmap blank(size);
        blank.fill(Qt::white);
        picture = MakeShared(key, blank);
        Remember(picture, 0, 0);
    }
    return Hold(std::move(picture));
}

CPictureStore::Use CPictureStore::Hold(std::shared_ptr<const SharedPicture> picture) {
    Held& held = m_held[picture->name];
    // Filled before the pointer is moved from below, which would leave nothing to read the name
    // and size from.
    const Use use{picture->name, picture->pixmap.size()};
    if (!held.picture) held.picture = std::move(picture);
    ++held.uses;
    return use;
}

void CPictureStore::Release(const QString& name, int uses) {
    const auto it = m_held.find(name);
    if (it == m_held.end()) return;
    // Two Takes of one file need two uses released. At zero this store lets go, and the picture is
    // freed once no other store holds it.
    it->second.uses -= uses;
    if (it->second.uses <= 0) m_held.erase(it);
}

void CPictureStore::ReleaseAll() {
    m_held.clear();
}

QVariant CPictureStore::Resource(const QUrl& name) const {
    const auto it = m_held.find(name.toString());
    if (it == m_held.end()) return {};
    return it->second.picture->pixmap;
}

} // namespace uikit
