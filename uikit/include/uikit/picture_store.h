#pragma once
// The pictures a text box shows: each picture file is decoded once and shared
// by every box that shows it, under one resource name per file, and lives as
// long as some box still holds a use of it. UI thread only.

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>
#include <unordered_map>

namespace uikit {

struct SharedPicture;

class CPictureStore {
  public:
    struct Use {
        QString name; // the resource name the picture's text format carries
        QSize size;
    };

    CPictureStore();
    ~CPictureStore();
    CPictureStore(const CPictureStore&) = delete;
    CPictureStore& operator=(const CPictureStore&) = delete;

    // One more use of the file's picture; nothing for a file that cannot be
    // read or decoded.
    std::optional<Use> Take(const QString& path);
    // One more use of a white picture of the size (stands in for a missing file).
    Use TakeBlank(QSize size);
    // Gives back uses of the named picture; the last one frees it.
    void Release(const QString& name, int uses = 1);
    void ReleaseAll();

    // The picture of a name this store holds, else an invalid value.
    QVariant Resource(const QUrl& name) const;
    int Count() const { return int(m_held.size()); }

  private:
    Use Hold(std::shared_ptr<const SharedPicture> picture);

    struct Held {
        std::shared_ptr<const SharedPicture> picture;
        int uses = 0;
    };
    std::unordered_map<QString, Held> m_held;
};

// Whether a resource name is one of the store's.
bool IsStoredPictureName(const QString& name);

} // namespace uikit
