/*
 * Writes real registry values through Key and reads them back, then checks the status given for
 * missing names, wrong types and a key opened for reading. The last test sets the system's own
 * proxy values and expects the HTTP client settings to follow them. Each test writes the values it
 * expects to find before reading them, so none relies on another having run; the values stay in
 * the registry afterwards.
 */
#include "platform/registry.h"
#include "platform/http_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::registry::Access;
using platform::registry::Key;
using platform::registry::Status;

namespace {

const char DESKTOP[] = "Control Panel\\Desktop";
const char INTERNET[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

}  // namespace

TEST(Registry, StringsAndDwordsRoundTripOnBothKeys) {
    // Covers backslashes, quotes, accents and an emoji that takes two UTF-16 units. The empty
    // string has to come back as an empty string, not as a missing value.
    const std::vector<std::string> strings = {
        "C:\\Users\\ana\\AppData\\Local\\Tarvo-Ombral\\wallpaper_generated.png",
        "aspas \"duplas\" e barra final\\",
        "Configuração de exceção — ç ã é ü",
        "✓  Concluído 🎉",
        "",
        std::string(5000, 'x') + "ção",  // beyond any first buffer guess
    };
    for (const char* subkey : {DESKTOP, INTERNET}) {
        Key writer = Key::open(subkey, Access::Write);
        ASSERT_TRUE(writer.ok()) << subkey << ": " << platform::registry::describe(writer.status());
        for (std::size_t i = 0; i < strings.size(); ++i) {
            // The index in the name gives each string a value of its own, so all of them exist
            // together before the first is read.
            ASSERT_EQ(writer.set_string("TarvoTexto" + std::to_string(i), strings[i]), Status::Ok);
        }
        ASSERT_EQ(writer.set_dword("TarvoNumero", 10), Status::Ok);
        // The largest DWORD is ordinary data and must not be mistaken for a failure mark or turn
        // negative.
        ASSERT_EQ(writer.set_dword("TarvoMaximo", 0xFFFFFFFFu), Status::Ok);

        // Opened while writer is still open: the values have to be visible before that key closes.
        Key reader = Key::open(subkey, Access::Read);
        ASSERT_TRUE(reader.ok());
        for (std::size_t i = 0; i < strings.size(); ++i) {
            // Starts at Error so that Ok proves the read set it.
            Status status = Status::Error;
            EXPECT_EQ(reader.read_string("TarvoTexto" + std::to_string(i), &status), strings[i]);
            EXPECT_EQ(status, Status::Ok);
        }
        EXPECT_EQ(reader.read_dword("TarvoNumero"), 10u);
        EXPECT_EQ(reader.read_dword("tarvonumero"), 10u) << "value names ignore case";
        EXPECT_EQ(reader.read_dword("TarvoMaximo"), 0xFFFFFFFFu);
    }
}

TEST(Registry, MissingValuesKeysAndWrongTypes) {
    Key writer = Key::open(INTERNET, Access::Write);
    ASSERT_EQ(writer.set_dword("TarvoProxyEnable", 1), Status::Ok);
    ASSERT_EQ(writer.set_string("TarvoProxyServer", "10.0.0.1:8080"), Status::Ok);

    Key reader = Key::open(INTERNET, Access::Read);
    Status status = Status::Ok;
    EXPECT_EQ(reader.read_string("TarvoNaoExiste", &status), std::nullopt);
    EXPECT_EQ(status, Status::NotFound);
    EXPECT_EQ(reader.read_dword("TarvoNaoExiste", &status), std::nullopt);
    EXPECT_EQ(status, Status::NotFound);
    // Values are not converted: a string read as a number, or a number read as a string, gives
    // nullopt and WrongType.
    EXPECT_EQ(reader.read_dword("TarvoProxyServer", &status), std::nullopt);
    EXPECT_EQ(status, Status::WrongType);
    EXPECT_EQ(reader.read_string("TarvoProxyEnable", &status), std::nullopt);
    EXPECT_EQ(status, Status::WrongType);

    // Opening for reading does not create the key. The failed Key can still be asked for values
    // and answers with NotFound, the status of its opening.
    Key missing = Key::open("Software\\TarvoOmbralNaoExiste\\Sub", Access::Read);
    EXPECT_EQ(missing.status(), Status::NotFound);
    EXPECT_EQ(missing.read_string("x", &status), std::nullopt);
    EXPECT_EQ(status, Status::NotFound);
}

TEST(Registry, KeyOpenedForReadingRefusesWrites) {
    // The temporary Key writes the starting value that both refused writes below must leave in
    // place.
    ASSERT_EQ(Key::open(DESKTOP, Access::Write).set_string("TarvoSomenteLeitura", "antes"),
              Status::Ok);
    Key reader = Key::open(DESKTOP, Access::Read);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader.set_string("TarvoSomenteLeitura", "depois"), Status::AccessDenied);
    EXPECT_EQ(reader.set_dword("TarvoSomenteLeitura", 1), Status::AccessDenied);
    EXPECT_EQ(reader.read_string("TarvoSomenteLeitura"), "antes");
}

TEST(Registry, OpeningForWritingCreatesAMissingKey) {
    // The path goes two levels below Software, so the parent may have to be created too.
    Key writer = Key::open("Software\\TarvoOmbralTeste\\Novo", Access::Write);
    ASSERT_TRUE(writer.ok());
    ASSERT_EQ(writer.set_string("Valor", "sim"), Status::Ok);
    // Key and value names are found whatever their case.
    EXPECT_EQ(Key::open("software\\tarvoombralteste\\NOVO", Access::Read).read_string("valor"),
              "sim");
}

TEST(Registry, HttpClientTakesTheProxyFromInternetSettings) {
    Key key = Key::open(INTERNET, Access::Write);
    ASSERT_EQ(key.set_dword("ProxyEnable", 1), Status::Ok);
    // One entry per scheme, separated by semicolons. Asking for "https" picks the second and drops
    // its prefix, which leaves "seguro.local:8443".
    ASSERT_EQ(key.set_string("ProxyServer", "http=proxy.local:8080;https=seguro.local:8443"),
              Status::Ok);
    EXPECT_EQ(platform::http::client_settings("https").proxy, "seguro.local:8443");
    EXPECT_EQ(platform::http::client_settings("http").proxy, "proxy.local:8080");
    // ProxyServer keeps its text, so this shows that the flag alone turns the proxy off.
    ASSERT_EQ(key.set_dword("ProxyEnable", 0), Status::Ok);
    EXPECT_EQ(platform::http::client_settings("https").proxy, "");
}
