// Writes a generated company for the balance benchmark: a chart of about 1,000 records (ten
// accounts of 100 subaccounts and a few leaf accounts), rules whose postings take constant factors
// of the operation's amount and choose subaccounts with "@", and a year of operations (12 month
// files of OPS operations, 20,000 by default). The books are laid out by the same routine as the
// sample company, from sources in its text form.
//
// Usage: kvelano_gen_year DIR [OPS]   (DIR must not hold books yet)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/code_page.h"
#include "runtime/date_time.h"
#include "runtime/host.h"
#include "session/period.h"
#include "shell/sample_company.h"

namespace {

// Accounts with subaccounts: code, type, name of a subaccount.
struct Group {
    const char* code;
    const char* type;
    const char* name;
};
constexpr Group groups[] = {
    {"41", "А", "Товар"},      {"10", "А", "Материал"},  {"60", "П", "Поставщик"}, {"62", "А", "Покупатель"},
    {"70", "П", "Работник"},   {"71", "А", "Подотчет"},  {"76", "Д", "Дебитор"},   {"58", "А", "Вложение"},
    {"66", "П", "Кредит"},     {"67", "П", "Заем"},
};
constexpr int subaccountsPerGroup = 100;

std::string chartText() {
    std::string t;
    for (const Group& g : groups) {
        t += std::string(g.code) + " | " + g.type + " | | Счет " + g.code + " |\n";
        for (int i = 1; i <= subaccountsPerGroup; ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "  %s%03d | | | %s %d |\n", g.code, i, g.name, i);
            t += line;
        }
    }
    t += "19 | А | | НДС по приобретенным ценностям |\n";
    t += "50 | А | 500000.00 | Касса |\n";
    t += "51 | А | 9500000.00 | Расчетный счет |\n";
    t += "90 | Д | | Продажи |\n";
    t += "80 | П | -10000000.00 | Уставный капитал |\n";
    return t;
}

// Kinds with their postings; "@" postings take the subaccounts the operation names, in order.
struct Kind {
    const char* name;
    const char* postings[3];
    const char* choices[2];  // the accounts whose subaccounts the operation chooses
};
constexpr Kind kinds[] = {
    {"Поступление товаров", {"@41 @60 0.8", "19 @60 0.2", nullptr}, {"41", "60"}},
    {"Продажа товаров", {"@62 90", "90 @41 0.7", nullptr}, {"62", "41"}},
    {"Оплата поставщику", {"@60 51", nullptr, nullptr}, {"60", nullptr}},
    {"Оплата от покупателя", {"51 @62", nullptr, nullptr}, {"62", nullptr}},
    {"Выдача под отчет", {"@71 50", nullptr, nullptr}, {"71", nullptr}},
    {"Зарплата", {"@70 50", "50 51 1", nullptr}, {"70", nullptr}},
    {"Материалы", {"@10 @76 0.9", "19 @76 0.1", nullptr}, {"10", "76"}},
    {"Кредит", {"51 @66", "51 @67 0.5", "58001 51 0.25"}, {"66", "67"}},
};

std::string rulesText() {
    std::string t;
    for (const Kind& k : kinds) {
        t += std::string(k.name) + "\n";
        for (const char* p : k.postings)
            if (p != nullptr) t += std::string("  = ") + p + "\n";
    }
    return t;
}

// A small linear congruential generator: the same books on every run.
struct Random {
    uint64_t state = 20061231;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    int below(int n) { return int(next() % uint32_t(n)); }
};

std::string operationsText(int perMonth) {
    Random random;
    std::string t;
    t.reserve(size_t(perMonth) * 12 * 80);
    for (int m = 1; m <= 12; ++m)
        for (int i = 0; i < perMonth; ++i) {
            const int day = 1 + int(int64_t(i) * 28 / perMonth);
            const Kind& k = kinds[random.below(int(sizeof kinds / sizeof kinds[0]))];
            const double amount = 100 + random.below(1000000) / 100.0;
            char line[160];
            int n = std::snprintf(line, sizeof line, "%02d %02d %12.2f | %s", m, day, amount, k.name);
            for (const char* c : k.choices)
                if (c != nullptr)
                    n += std::snprintf(line + n, sizeof line - size_t(n), " / @%s%03d", c,
                                       1 + random.below(subaccountsPerGroup));
            std::snprintf(line + n, sizeof line - size_t(n), " | Операция %d\n", i + 1);
            t += line;
        }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kvelano_gen_year DIR [OPERATIONS_PER_MONTH]\n");
        return 2;
    }
    const int perMonth = argc == 3 ? std::atoi(argv[2]) : 20000;
    if (perMonth < 1 || perMonth > 500000) {
        std::fprintf(stderr, "kvelano_gen_year: operations per month must be 1..500000\n");
        return 2;
    }
    kvl::host.clock = &kvl::systemClock();
    const std::string accounts = chartText(), rules = rulesText(), operations = operationsText(perMonth);
    const kvl::SampleSources sources{accounts, rules, operations, "Генерированная фирма\n"};
    std::string error;
    if (kvl::writeSampleCompany(argv[1], sources, &error) != 0) {
        std::fprintf(stderr, "kvelano_gen_year: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
