#pragma once
// The portrait pane of the main, chat and settings windows: one picture,
// scaled to the pane, without frame, scroll bars, links or menu. It shows
// either the portrait the service keeps for an account (fetched over the web)
// or a local picture through the program's built-in portrait page.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTextBrowser>

class QNetworkAccessManager;
class QNetworkReply;

// The built-in portrait page.
constexpr int kPortraitPageId = 186;

// The one web client of the portrait panes, owned by the application object.
// Its proxy follows the connection settings at every fetch.
QNetworkAccessManager& PortraitNetwork();

class CVeskHtmlView : public QTextBrowser {
    Q_OBJECT
  public:
    enum PageMode { kModePlain = 0, kModeRemote = 1, kModeLocal = 2 };

    explicit CVeskHtmlView(QWidget* parent = nullptr);
    ~CVeskHtmlView() override;

    void SetPageMode(int mode) { m_pageMode = mode; }
    int PageMode() const { return m_pageMode; }
    void SetPicturePath(const QString& path) { m_picturePath = path; }
    const QString& PicturePath() const { return m_picturePath; }

    // Fetches a web address (http or https only; anything else shows nothing
    // and gives false). The answer is shown once it is complete.
    bool Navigate2(const QString& address);
    // Shows the built-in page with the picture of PicturePath(); false for an
    // unknown page.
    bool NavigateResource(int id);

    // The picture shown (null when the pane is empty).
    const QImage& Picture() const { return m_picture; }

    // Marks the pane as one that shows the user's own portrait; after an
    // upload every such pane shows the new picture.
    void SetOwnPortrait(bool own);
    static void ShowOwnPortraitEverywhere(const QString& localPath);

    // The full path of the default portrait picture.
    static QString DefaultPortraitPath();
    // The portrait number (face index) whose face picture stands in for a
    // portrait the service does not have; -1 for the default portrait.
    void SetFace(int faceIndex) { m_face = faceIndex; }
    // Shows the face picture of the portrait number, or the default portrait
    // when there is none (local-picture mode).
    void ShowFaceOrDefault();

  signals:
    // A page finished loading, whatever it showed.
    void DownloadComplete();

  protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void OnReplyData();
    void OnReplyFinished();
    void CancelReply();
    void OnDownloadComplete(int status, const QByteArray& body, bool oversized);
    void ShowPicture(const QImage& picture);
    void FixPortraitPage();
    void Clear();

    int m_pageMode = kModePlain;
    QString m_picturePath;
    QImage m_picture;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    bool m_oversized = false;
    bool m_own = false;
    int m_face = -1;
};
