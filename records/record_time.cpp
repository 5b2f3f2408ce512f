// SPDX-License-Identifier: MIT
#include "record_time.h"


// Howard Hinnant's days_from_civil: eras of 400 years, each 146097 days,
// with the year starting in March so that the leap day comes last.
long long RecordDaysFromCivil(int year, int month, int day) {
    // January and February count in the year before, so 2000-02-29 is reckoned in 1999.
    long long y = (long long)year - (month <= 2);
    // Floor division for years before 0: y = -1 gives era -1, not 0.
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yearOfEra = y - era * 400;
    // March is day 0 of this year; January gives (153 * 10 + 2) / 5 = 306.
    long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Traced through, 1970-01-01 gives era 4 and dayOfEra 135080, so the result is 0.
    return era * 146097 + dayOfEra - 719468;
}

void RecordCivilFromDays(long long days, int *year, int *month, int *day) {
    days += 719468;
    // Floor division again, so days before 0000-03-01 fall in era -1.
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    long long dayOfEra = days - era * 146097;
    long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    long long monthIndex = (5 * dayOfYear + 2) / 153;
    *day = (int)(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    *month = (int)(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    *year = (int)(yearOfEra + era * 400 + (*month <= 2));
}

static bool Digits(const char *text, int count, int *value) {
    *value = 0;
    for (int i = 0; i < count; i++) {
        if (text[i] < '0' || text[i] > '9') return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}

static int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 1900 is not a leap year; 2000 is.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool RecordTimeParse(const char *text, size_t length, long long *ms) {
    int year, month, day, hour, minute, second;
    // The shortest accepted text is 19 fixed characters plus 'Z'.
    if (length < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return false;
    if (!Digits(text, 4, &year) || !Digits(text + 5, 2, &month) || !Digits(text + 8, 2, &day) ||
        !Digits(text + 11, 2, &hour) || !Digits(text + 14, 2, &minute) || !Digits(text + 17, 2, &second))
        return false;
    // Digits accepts digits only, so no field is negative; a second of 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    size_t at = 19;
    int milliseconds = 0;
    if (text[at] == '.') {
        size_t first = ++at;
        for (; at < length && text[at] >= '0' && text[at] <= '9'; at++) {
            // Digits past the third are read but not counted: ".12345" gives 123.
            if (at - first < 3) milliseconds = milliseconds * 10 + (text[at] - '0');
        }
        if (at == first) return false;
        // Short fractions are scaled: ".5" gives 500.
        for (size_t shown = at - first; shown < 3; shown++) milliseconds *= 10;
    }
    // 'Z' must be the last byte: with no fraction, length must be exactly 20.
    if (at + 1 != length || text[at] != 'Z') return false;
    long long seconds = RecordDaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    *ms = seconds * 1000 + milliseconds;
    return true;
}

// count decimal digits of value at text, followed by separator.
static char *Put(char *text, long long value, int count, char separator) {
    // Digits go in right to left, so value keeps only its lowest count digits.
    for (int i = count - 1; i >= 0; i--, value /= 10) text[i] = (char)('0' + value % 10);
    text[count] = separator;
    return text + count + 1;
}

void RecordTimeFormat(long long ms, char text[RECORD_TIME_SIZE]) {
    // Floor division keeps inDay in 0 to 86399999: ms = -1 gives the day before 1970 at
    // 23:59:59.999.
    long long days = (ms >= 0 ? ms : ms - 86399999) / 86400000;
    long long inDay = ms - days * 86400000;
    int year, month, day;
    RecordCivilFromDays(days, &year, &month, &day);
    // The years of four digits that the records write.
    char *at = Put(text, year < 0 ? 0 : year > 9999 ? 9999 : year, 4, '-');
    at = Put(at, month, 2, '-');
    at = Put(at, day, 2, 'T');
    at = Put(at, inDay / 3600000, 2, ':');
    at = Put(at, inDay / 60000 % 60, 2, ':');
    at = Put(at, inDay / 1000 % 60, 2, '.');
    at = Put(at, inDay % 1000, 3, 'Z');
    *at = '\0';
}
