/*
 * Gives the service a TLS identity kept in one folder. loadOrCreateIdentity() reads the server
 * certificate and key and, when either file is missing, first has create() make new P-256 keys, a
 * self-signed authority and a server certificate signed by it. makeCert() builds both certificates
 * and writePem() stores the results as PEM. Failures travel up as null handles or false, and
 * create() or loadOrCreateIdentity() sets the message for the caller.
 */
#include "certs.h"

#include <QDir>
#include <QFile>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

namespace svc {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

Key newKey() { return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

// The context names issuer and subject because some values are computed from them: "hash" for the
// key identifier digests the subject's public key, so that key must be set before this call.
// X509_add_ext() adds a copy, hence the free on both outcomes.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A null issuer makes the certificate self-signed: it names itself as signer and is signed with
// its own key. A failed extension or signature gives a null Cert, which is what create() tests.
Cert makeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, long serial,
              bool ca) {
    Cert cert(X509_new(), &X509_free);
    if (!cert)
        return cert;
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, so a client whose clock runs slightly behind still accepts a new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Vesk local service"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                               -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    // Copies the signer's subject, so for a self-signed certificate the name entries above have to
    // be in place first.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (ca) {
        ok = addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
             addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        ok = addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             addExtension(cert.get(), signer, NID_subject_alt_name,
                          "DNS:vesk,DNS:localhost,IP:127.0.0.1");
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0)
        cert.reset();
    return cert;
}

bool writePem(const QString& path, bool secret, const std::function<int(BIO*)>& write) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio || write(bio) != 1) {
        BIO_free(bio);
        return false;
    }
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    QFile f(path);
    // Permissions are narrowed while the file is still empty, so the key is written only after
    // that step; if it fails, nothing is written.
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    (!secret || f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) &&
                    f.write(data, len) == len;
    BIO_free(bio);
    return ok;
}

bool create(const QDir& dir, QString* error) {
    // The authority's key lives only in this function and is not written out, so a new server
    // certificate means a new authority and a new ca.pem for clients.
    Key caKey = newKey();
    Key serverKey = newKey();
    if (!caKey || !serverKey) {
        *error = QStringLiteral("cannot make keys");
        return false;
    }
    Cert ca = makeCert(caKey.get(), "Vesk local service CA", nullptr, nullptr, 1, true);
    Cert server = ca ? makeCert(serverKey.get(), "vesk", ca.get(), caKey.get(), 2, false)
                     : Cert(nullptr, &X509_free);
    if (!ca || !server) {
        *error = QStringLiteral("cannot make certificates");
        return false;
    }
    const bool ok =
        writePem(dir.filePath(QStringLiteral("ca.pem")), false,
                 [&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); }) &&
        writePem(dir.filePath(QStringLiteral("server.pem")), false,
                 [&](BIO* b) { return PEM_write_bio_X509(b, server.get()); }) &&
        writePem(dir.filePath(QStringLiteral("server.key")), true, [&](BIO* b) {
            return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
    if (!ok)
        *error = QStringLiteral("cannot write the certificates into %1").arg(dir.path());
    return ok;
}

} // namespace

bool loadOrCreateIdentity(const QString& dataDir, TlsIdentity* out, QString* error) {
    QDir dir(dataDir);
    if (!dir.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot make %1").arg(dataDir);
        return false;
    }
    const QString certPath = dir.filePath(QStringLiteral("server.pem"));
    const QString keyPath = dir.filePath(QStringLiteral("server.key"));
    if ((!QFile::exists(certPath) || !QFile::exists(keyPath)) && !create(dir, error))
        return false;
    QFile certFile(certPath), keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the certificates in %1").arg(dataDir);
        return false;
    }
    out->certificate = QSslCertificate(&certFile, QSsl::Pem);
    // The algorithm must match what newKey() generates; otherwise the key loads as null.
    out->key = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
    out->caFile = dir.filePath(QStringLiteral("ca.pem"));
    if (out->certificate.isNull() || out->key.isNull()) {
        *error = QStringLiteral("the certificates in %1 are damaged").arg(dataDir);
        return false;
    }
    return true;
}

} // namespace svc
