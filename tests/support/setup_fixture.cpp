#include "setup_fixture.h"

#include <QCryptographicHash>
#include <QFile>

namespace test_support {

namespace {

QByteArray zipped(const QString& path, const QList<ZipEntry>& entries) {
    write_zip(path, entries);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A launcher named like the tool it stands for, so that the simulator,
// which acts by the name it is started under, plays that tool.
QByteArray launcher() { return "#!/bin/bash\nexec -a \"$0\" " + QByteArray(ANDROID_SIM) + " \"$@\"\n"; }

}  // namespace

SetupFixture::SetupFixture(const IsolatedEnvironment& environment)
    : environment_(environment), server_(std::make_unique<HttpsServer>("setup")) {
    // The simulated sdkmanager and avdmanager of the served tools keep their state here.
    qputenv("VELTRANE_SIM_STATE", environment.path("sim-state").toUtf8());
    server_->trust();
    serve_java(java_entries());
    serve_tools(tools_entries());
}

veltrane::SetupSources SetupFixture::sources() const {
    return {server_->url("/java.zip"), java_sha256_, server_->url("/tools.zip"), tools_sha256_};
}

void SetupFixture::export_sources() const {
    const auto served = sources();
    qputenv("VELTRANE_JAVA_URL", served.java_url.toUtf8());
    qputenv("VELTRANE_JAVA_SHA256", served.java_sha256.toUtf8());
    qputenv("VELTRANE_TOOLS_URL", served.tools_url.toUtf8());
    qputenv("VELTRANE_TOOLS_SHA256", served.tools_sha256.toUtf8());
}

void SetupFixture::serve_java(const QList<ZipEntry>& entries) {
    const QByteArray archive = zipped(environment_.path("java-served.zip"), entries);
    java_sha256_ = QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
    server_->route("/java.zip", Route{archive});
}

void SetupFixture::serve_tools(const QList<ZipEntry>& entries) {
    const QByteArray archive = zipped(environment_.path("tools-served.zip"), entries);
    tools_sha256_ = QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
    server_->route("/tools.zip", Route{archive});
}

QList<ZipEntry> SetupFixture::java_entries() {
    return {{"jdk-21.0.5+11/", {}, 040755},
            {"jdk-21.0.5+11/bin/java", "#!/bin/sh\necho 'openjdk version \"21.0.5\"'\n", 0100755},
            {"jdk-21.0.5+11/release", "JAVA_VERSION=\"21.0.5\"\n"}};
}

QList<ZipEntry> SetupFixture::tools_entries() const {
    return {{"cmdline-tools/bin/sdkmanager", launcher(), 0100755},
            {"cmdline-tools/bin/avdmanager", launcher(), 0100755},
            {"cmdline-tools/source.properties", "Pkg.Revision=22.0\n"}};
}

}  // namespace test_support
