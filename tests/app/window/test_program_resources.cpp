// The Windows resources of both built programs, read as Explorer and the
// loader read them: the version, the icon, the manifest and the subsystem.
#include <windows.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace {

// Checks what is built into the two executables by reading their files; neither program is
// started. programs() fills one table of path, description and subsystem for all four tests, and
// each test fetches just the columns it needs. The version test asks the version API by path, the
// icon and manifest tests map the file through resources_of() and copy raw bytes out with
// resource(), and the subsystem test walks the headers in the file's first bytes. The helpers
// answer a failed lookup with empty bytes, a null module or a marker text, so the failure shows up
// in the calling test's own check.
std::wstring native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

// One string of the version resource, in the language it lists first.
QString version_string(const std::vector<char>& block, const QString& name) {
    // Laid out as the Translation value is stored: pairs of 16-bit words. The query returns a
    // pointer into the block, not a copy, so the block must outlive every use of it.
    struct Translation {
        WORD language, code_page;
    };
    Translation* translation = nullptr;
    UINT size = 0;
    if (!::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &size) ||
        size < sizeof *translation)
        return "<no translation>";
    // Both numbers must be four hex digits padded with zeros: language 0x0409 and code page 0x04b0
    // give \StringFileInfo\040904b0\ProductName. Without the padding the lookup would find
    // nothing.
    const QString key = QString("\\StringFileInfo\\%1%2\\%3")
                            .arg(translation->language, 4, 16, QChar('0'))
                            .arg(translation->code_page, 4, 16, QChar('0'))
                            .arg(name);
    wchar_t* value = nullptr;
    // The key has no forward slashes, so native() only turns it into a wide string here. The value
    // is read up to its terminating zero.
    if (!::VerQueryValueW(block.data(), native(key).c_str(), reinterpret_cast<void**>(&value), &size)) return "<missing>";
    return QString::fromWCharArray(value);
}

// unique_ptr calls this only for a non-null handle, so a failed load frees nothing.
struct ModuleFreer {
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFreer>;

// The program's resources, without running any of its code.
Module resources_of(const QString& program) {
    // Null when the file cannot be loaded, so callers check the module before they look anything
    // up in it.
    return Module(::LoadLibraryExW(native(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// Copies the bytes, so the result stays valid after the module is freed. A resource that is not
// found gives an empty array, which callers test for.
QByteArray resource(HMODULE module, const wchar_t* name, const wchar_t* type) {
    HRSRC found = ::FindResourceW(module, name, type);
    if (!found) return {};
    HGLOBAL loaded = ::LoadResource(module, found);
    return QByteArray(static_cast<const char*>(::LockResource(loaded)), int(::SizeofResource(module, found)));
}

#pragma pack(push, 2)
// An icon group as resources hold it: a header, then one entry per size.
struct IconGroupEntry {
    // With two-byte packing an entry takes 4 + 4 + 4 + 2 = 14 bytes. Default alignment would round
    // it up to 16, and every entry after the first would be read from the wrong place.
    BYTE width, height, colours, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
// The array's length of 1 is only nominal: count says how many entries really follow the 6-byte
// header.
struct IconGroup {
    WORD reserved, type, count;
    IconGroupEntry entries[1];
};
#pragma pack(pop)

}  // namespace

class TestProgramResources : public QObject {
    Q_OBJECT
private slots:
    void version_data() { programs(); }
    void version();
    void icon_data() { programs(); }
    void icon();
    void manifest_data() { programs(); }
    void manifest();
    void subsystem_data() { programs(); }
    void subsystem();

private:
    static void programs();
};

// Each _data slot calls this, so a new program or column is added here once. The subsystem
// constants are cast to int because a column's type must match the type that QFETCH names.
void TestProgramResources::programs() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("subsystem");
    QTest::newRow("veltrane") << QString(VELTRANE_BINARY) << "Veltrane" << int(IMAGE_SUBSYSTEM_WINDOWS_GUI);
    QTest::newRow("veltrane-cli") << QString(VELTRANE_CLI) << "Veltrane command line" << int(IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

void TestProgramResources::version() {
    QFETCH(QString, program);
    QFETCH(QString, description);
    DWORD ignored = 0;
    // A size of 0 means that there is nothing to read, and the test stops before it allocates the
    // block.
    const DWORD size = ::GetFileVersionInfoSizeW(native(program).c_str(), &ignored);
    QVERIFY2(size > 0, "no version resource");
    std::vector<char> block(size);
    QVERIFY(::GetFileVersionInfoW(native(program).c_str(), 0, size, block.data()));

    // Drops only the last suffix, so a file called veltrane-cli.exe is expected to name itself
    // veltrane-cli.
    const QString name = QFileInfo(program).completeBaseName();
    QCOMPARE(version_string(block, "ProductVersion"), QString(VELTRANE_VERSION));
    QCOMPARE(version_string(block, "FileVersion"), QString(VELTRANE_VERSION));
    QCOMPARE(version_string(block, "ProductName"), QString("Veltrane"));
    QCOMPARE(version_string(block, "FileDescription"), description);
    QCOMPARE(version_string(block, "CompanyName"), QString("Veltrane"));
    QCOMPARE(version_string(block, "InternalName"), name);
    QCOMPARE(version_string(block, "OriginalFilename"), name + ".exe");
    QVERIFY(version_string(block, "LegalCopyright").startsWith("Copyright"));

    // The numbers Explorer shows and installers compare.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    QVERIFY(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size));
    // The signature shows that the pointer really leads to the fixed structure before its numbers
    // are trusted.
    QCOMPARE(fixed->dwSignature, DWORD(VS_FFI_SIGNATURE));
    // Each 32-bit half holds two numbers. Version 1.2.3 is stored as MS 0x00010002 and LS
    // 0x00030000, so the third number is the high word of LS. The low word of LS is not part of
    // the compared text.
    const QString numbers = QString("%1.%2.%3")
                                .arg(HIWORD(fixed->dwProductVersionMS))
                                .arg(LOWORD(fixed->dwProductVersionMS))
                                .arg(HIWORD(fixed->dwProductVersionLS));
    QCOMPARE(numbers, QString(VELTRANE_VERSION));
    QCOMPARE(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    QCOMPARE(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
    QCOMPARE(fixed->dwFileType, DWORD(VFT_APP));
}

void TestProgramResources::icon() {
    QFETCH(QString, program);
    const Module module = resources_of(program);
    QVERIFY(module);
    // IDI_ICON1: the name Qt takes its windows' icon from.
    const QByteArray group = resource(module.get(), L"IDI_ICON1", RT_GROUP_ICON);
    QVERIFY2(!group.isEmpty(), "no icon IDI_ICON1");
    const auto* icons = reinterpret_cast<const IconGroup*>(group.constData());
    QCOMPARE(icons->type, WORD(1));
    // Ties the count to the bytes at hand before the loop indexes by it: six entries need 6 + 6 *
    // 14 = 90 bytes. A mismatch ends the test here, so the loop cannot read past the group.
    QCOMPARE(qsizetype(offsetof(IconGroup, entries) + icons->count * sizeof(IconGroupEntry)), group.size());
    QList<int> sizes;
    for (int i = 0; i < icons->count; ++i) {
        const IconGroupEntry& entry = icons->entries[i];
        // 0 stands for 256.
        const int width = entry.width ? entry.width : 256, height = entry.height ? entry.height : 256;
        QCOMPARE(width, height);
        QCOMPARE(entry.bits, WORD(32));
        sizes << width;
        // The group only describes the images. Each one is a resource of its own, found by the
        // entry's id, and its length must be the one the entry announces.
        const QByteArray image = resource(module.get(), MAKEINTRESOURCEW(entry.id), RT_ICON);
        QCOMPARE(DWORD(image.size()), entry.bytes);
    }
    // The order of sizes within the group does not matter, but a missing, extra or doubled size
    // fails the comparison.
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, QList<int>({16, 24, 32, 48, 64, 256}));
}

void TestProgramResources::manifest() {
    QFETCH(QString, program);
    const Module module = resources_of(program);
    QVERIFY(module);
    const QByteArray text = resource(module.get(), CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    QVERIFY2(!text.isEmpty(), "no manifest");

    // What the loader reads, by element and namespace.
    const QString settings2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";
    QString long_paths, dpi_awareness, execution_level, ui_access;
    QStringList systems;
    QXmlStreamReader xml(text);
    // A parse error also makes atEnd() true, so the loop ends on broken XML, and hasError() has to
    // be asked afterwards.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto name = xml.name();
        const auto space = xml.namespaceUri();
        // Comparing namespaces rather than prefixes lets the manifest choose its prefixes freely,
        // while an element in the wrong namespace leaves its string empty and fails below.
        if (name == u"longPathAware" && space == settings2016) long_paths = xml.readElementText();
        else if (name == u"dpiAwareness" && space == settings2016) dpi_awareness = xml.readElementText();
        else if (name == u"requestedExecutionLevel" && space == u"urn:schemas-microsoft-com:asm.v3") {
            execution_level = xml.attributes().value("level").toString();
            ui_access = xml.attributes().value("uiAccess").toString();
        } else if (name == u"supportedOS" && space == u"urn:schemas-microsoft-com:compatibility.v1")
            systems << xml.attributes().value("Id").toString();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(long_paths, QString("true"));
    QCOMPARE(execution_level, QString("asInvoker"));
    QCOMPARE(ui_access, QString("false"));
    // Windows 10 and 11.
    QCOMPARE(systems, QStringList{"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"});
    QCOMPARE(dpi_awareness, QString("PerMonitorV2"));
}

void TestProgramResources::subsystem() {
    QFETCH(QString, program);
    QFETCH(int, subsystem);
    QFile file(program);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.read(4096);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes.constData());
    QCOMPARE(dos->e_magic, WORD(IMAGE_DOS_SIGNATURE));
    // Both headers must lie within the bytes that were read. With an offset of 256, the 264 bytes
    // of the 64-bit headers end at 520, well inside 4096.
    QVERIFY(dos->e_lfanew > 0 && qsizetype(dos->e_lfanew + sizeof(IMAGE_NT_HEADERS64)) <= bytes.size());
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS64*>(bytes.constData() + dos->e_lfanew);
    QCOMPARE(headers->Signature, DWORD(IMAGE_NT_SIGNATURE));
    QCOMPARE(int(headers->OptionalHeader.Subsystem), subsystem);
}

// No widget is made here, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestProgramResources)
#include "test_program_resources.moc"
