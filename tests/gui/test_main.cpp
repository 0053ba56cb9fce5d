// One QApplication for the whole window test program, on the offscreen platform (test
// discovery runs this program outside CTest's environment, so the platform is chosen here
// too). The web extras talk to a closed port on 127.0.0.1 only.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("RIVAVEZ_SITE_URL", "http://127.0.0.1:9");
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(name);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
