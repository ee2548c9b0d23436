// sorrelby-share-page --address A --file PAGE --name NAME [--request-timeout-ms N]
// Serves PAGE through the share server on address A, prints the address as the first line and "hits=N"
// at each change, and stops when standard input ends or on SIGTERM.
#include "SorrelbyApp/model/sharing/LocalShareServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <iostream>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries SIGTERM out of the signal handler: onTerminate writes to end 1 and a notifier in main
// watches end 0. It is global because a handler gets no context argument.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed, so the
// stopping is left to the event loop that the byte wakes.
void onTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption address("address", "The IPv4 address to serve on.", "A");
    const QCommandLineOption file("file", "The page to serve.", "PAGE");
    const QCommandLineOption name("name", "The file name in the address.", "NAME");
    const QCommandLineOption timeout("request-timeout-ms", "How long a request may take to arrive.", "N");
    parser.addOptions({address, file, name, timeout});
    parser.addHelpOption();
    parser.process(application);
    if (!parser.isSet(address) || !parser.isSet(file) || !parser.isSet(name)) {
        std::cerr << "usage: sorrelby-share-page --address A --file PAGE --name NAME [--request-timeout-ms N]\n";
        return 2;
    }
    QFile page(parser.value(file));
    if (!page.open(QIODevice::ReadOnly)) {
        std::cerr << "can't read " << parser.value(file).toStdString() << "\n";
        return 1;
    }
    Sorrelby::LocalShareServer::Limits limits;
    if (parser.isSet(timeout)) {
        bool ok = false;
        // "abc" and "1.5" clear ok, while "0" and "-5" parse and are caught by the range test; all
        // four exit with 2.
        const int ms = parser.value(timeout).toInt(&ok);
        if (!ok || ms <= 0) {
            std::cerr << "--request-timeout-ms takes a positive whole number\n";
            return 2;
        }
        limits.receive = std::chrono::milliseconds(ms);
    }
    const std::string host = parser.value(address).toStdString();
    Sorrelby::LocalShareServer server([host] { return std::optional<std::string>(host); }, limits);
    QObject::connect(&server, &Sorrelby::LocalShareServer::hitsChanged, [&server] {
        std::cout << "hits=" << server.hits() << std::endl;
    });
    // The page is read whole, once, so later edits to the file don't reach the server. A failed
    // start shows as an empty url() below.
    server.start(page.readAll().toStdString(), parser.value(name).toStdString());
    if (!server.url()) {
        std::cerr << server.error().value_or("not serving") << "\n";
        return 1;
    }
    // std::endl flushes, so a program reading through a pipe gets the address at once.
    std::cout << *server.url() << std::endl;

    const auto finish = [&] {
        server.stop();
        application.quit();
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        // Input is discarded; 0 means end of input and -1 an error, and both stop the server. The
        // notifier is disabled because a descriptor at its end stays readable and would keep
        // firing.
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            finish();
        }
    });
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    // Installed only once the pair exists, so the handler has a valid end to write to. A signal
    // arriving before exec() leaves its byte waiting in the socket.
    std::signal(SIGTERM, onTerminate);
    QSocketNotifier terminate(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&terminate, &QSocketNotifier::activated, finish);
    return application.exec();
}
