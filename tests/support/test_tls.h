#pragma once
// Certificates made at test time (nothing secret is ever committed): a test
// CA and server certificates it signs, valid, expired or for another host,
// written as PEM files into a folder the caller owns.

#include <filesystem>
#include <string>
#include <vector>

namespace ot::test {

struct TlsFiles {
    std::filesystem::path cert;  // PEM certificate
    std::filesystem::path key;   // PEM private key
};

struct CertOptions {
    std::vector<std::string> ipAddresses{"127.0.0.1"};  // subjectAltName IP entries
    std::vector<std::string> dnsNames{};                // subjectAltName DNS entries
    int validFromDays = -1;                             // relative to now
    int validUntilDays = 30;
};

// A certificate authority of its own; each instance is a new, unrelated CA.
class TestCa {
public:
    // Makes the CA's key and self-signed certificate in `dir` (created when
    // missing) as NAME-ca.pem and NAME-ca-key.pem. Throws on failure.
    TestCa(std::filesystem::path dir, std::string name);

    // The CA certificate, for a client's trusted roots.
    [[nodiscard]] const std::filesystem::path& caFile() const { return files_.cert; }

    // A server certificate signed by this CA, as NAME.pem and NAME-key.pem.
    [[nodiscard]] TlsFiles issue(const std::string& name, const CertOptions& options = {}) const;

private:
    std::filesystem::path dir_;
    std::string name_;
    TlsFiles files_;
};

}  // namespace ot::test
