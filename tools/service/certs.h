#pragma once
// The service's TLS identity: a certificate authority of its own and a server
// certificate it signs, made on first start and kept in the data folder.

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace svc {

struct TlsIdentity {
    QSslCertificate certificate;
    QSslKey key;
    QString caFile; // what clients are told to trust
};

// Loads the identity from dataDir, making it first when it is missing.
bool loadOrCreateIdentity(const QString& dataDir, TlsIdentity* out, QString* error);

} // namespace svc
