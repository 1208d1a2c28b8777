/*
 * Builds X.509 certificates with OpenSSL and stores them and their keys as PEM files. The TestCa
 * constructor makes a self-signed pair, and issue() reads that pair back from disk on each call,
 * so the CA's files must stay in place while certificates are issued. Both take the same path:
 * newCert() fills the common fields, then the caller sets the issuer, adds the extensions and
 * signs. Signing comes last because the signature covers all the rest.
 */
#include "support/test_tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace ot::test {

namespace {

// One deleter for the OpenSSL types used here; the pointer's type picks the overload.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key newKey() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation failed");
    return key;
}

// The context lets OpenSSL compute values: "hash" is derived from the public key of `cert`, and
// "keyid" is copied from the subject key identifier of `issuer`, so both must be set beforehand.
// X509_add_ext stores a copy, which is why `ext` is still freed here; -1 appends.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    check(ext != nullptr, "bad extension");
    check(X509_add_ext(cert, ext.get(), -1) == 1, "cannot add extension");
}

// The result has no issuer and no signature yet. It takes its own reference to `key`, so the
// caller keeps ownership.
Cert newCert(EVP_PKEY* key, const std::string& commonName, int fromDays, int untilDays) {
    Cert cert(X509_new());
    check(cert != nullptr, "cannot make a certificate");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial below 2^63, so it encodes in eight bytes without a
    // leading zero. The loop reads the bytes big-endian: 0x01 then 0x02 gives 0x0102.
    serial[0] &= 0x7f;
    std::uint64_t s = 0;
    for (unsigned char b : serial) s = (s << 8) | b;
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), s);
    // Offsets are seconds from now: -1 day becomes -86400, so the certificate is already valid,
    // and a negative `untilDays` makes an expired one. The cast comes before the multiplication so
    // it is done in long.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), static_cast<long>(fromDays) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(untilDays) * 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Overtake tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

// Writes the certificate when `cert` is set, otherwise the key. No cipher is given, so the key is
// stored unencrypted and readKey() needs no passphrase.
void writePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
    std::unique_ptr<BIO, Free> bio(BIO_new_file(path.c_str(), "w"));
    check(bio != nullptr, "cannot write a PEM file");
    const int ok = cert ? PEM_write_bio_X509(bio.get(), cert)
                        : PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    check(ok == 1, "cannot write a PEM file");
}

Key readKey(const std::filesystem::path& path) {
    std::unique_ptr<BIO, Free> bio(BIO_new_file(path.c_str(), "r"));
    check(bio != nullptr, "cannot read the CA key");
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "cannot read the CA key");
    return key;
}

Cert readCert(const std::filesystem::path& path) {
    std::unique_ptr<BIO, Free> bio(BIO_new_file(path.c_str(), "r"));
    check(bio != nullptr, "cannot read the CA certificate");
    Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(cert != nullptr, "cannot read the CA certificate");
    return cert;
}

}  // namespace

TestCa::TestCa(std::filesystem::path dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {
    std::filesystem::create_directories(dir_);
    files_ = {dir_ / (name_ + "-ca.pem"), dir_ / (name_ + "-ca-key.pem")};
    Key key = newKey();
    Cert cert = newCert(key.get(), name_ + " test CA", -1, 365);
    // Issuer equal to subject, together with signing by its own key, makes this a self-signed
    // root.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // issue() depends on this identifier: its "keyid:always" extension copies it and fails without
    // it.
    addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's size, or 0 on failure, hence the test for more than 0.
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "cannot sign the CA");
    writePem(files_.cert, cert.get(), nullptr);
    writePem(files_.key, nullptr, key.get());
}

// The files are named after `name` alone, so issuing the same name again overwrites the earlier
// pair.
TlsFiles TestCa::issue(const std::string& name, const CertOptions& options) const {
    const Key caKey = readKey(files_.key);
    const Cert caCert = readCert(files_.cert);
    Key key = newKey();
    const std::string commonName = !options.dnsNames.empty()      ? options.dnsNames.front()
                                   : !options.ipAddresses.empty() ? options.ipAddresses.front()
                                                                  : name;
    Cert cert = newCert(key.get(), commonName, options.validFromDays, options.validUntilDays);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get()));
    std::string san;
    for (const auto& ip : options.ipAddresses) san += (san.empty() ? "IP:" : ",IP:") + ip;
    for (const auto& dns : options.dnsNames) san += (san.empty() ? "DNS:" : ",DNS:") + dns;
    addExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), caCert.get(), NID_subject_key_identifier, "hash");
    addExtension(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always");
    if (!san.empty()) addExtension(cert.get(), caCert.get(), NID_subject_alt_name, san);
    check(X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0, "cannot sign the certificate");
    TlsFiles files{dir_ / (name + ".pem"), dir_ / (name + "-key.pem")};
    writePem(files.cert, cert.get(), nullptr);
    writePem(files.key, nullptr, key.get());
    return files;
}

}  // namespace ot::test
