#!/usr/bin/perl
# No timing assertions in tests: a test's verdict never depends on how fast something ran (speed is
# measured in tools/bench_*). Reports, with file and line, each assertion under tests/ that
#  - reads a measured time anywhere in its arguments: elapsed(), nsecsElapsed(), hasExpired(),
#    remainingTime(), msecsTo(), secsTo() (or a variable computed from one);
#  - compares a clock reading (now(), currentDateTime(), ... or a variable computed from one) or
#    orders a value against a duration constant (5s, std::chrono::seconds(5)), outside the
#    arguments of a call.
# A bounded wait stays allowed: ASSERT_TRUE(p.waitForFinished(30000)), a deadline handed to a wait
# function, a guard timer. Their result says whether the thing happened, not how fast.
#   scripts/check-timing.pl            checks the tracked tests/ sources
#   scripts/check-timing.pl FILE...    checks these files
#   scripts/check-timing.pl --self-test
use strict;
use warnings;
use File::Basename qw(dirname);

my $MEASURED = qr/\b(?:elapsed|nsecsElapsed|hasExpired|remainingTime|remainingTimeNSecs|msecsTo|secsTo)\s*\(/;
my $INSTANT = qr/(?:\bnow\s*\(\s*\)|\b(?:currentMSecsSinceEpoch|currentSecsSinceEpoch|currentDateTime|currentDateTimeUtc|currentTime|clock_gettime|gettimeofday)\s*\(|\bclock\s*\(\s*\))/;
my $DURATION = qr/(?:\bchrono::(?:nanoseconds|microseconds|milliseconds|seconds|minutes|hours)\b|(?<![\w.])\d+(?:ns|us|ms|s|min|h)\b)/;
my $ASSERT = qr/\b((?:EXPECT|ASSERT)_[A-Z_]+|Q(?:VERIFY|COMPARE|TRY_VERIFY|TRY_COMPARE)\w*)\s*\(/;
my $COMPARING = qr/(?:_(?:EQ|NE|LT|LE|GT|GE|NEAR|DOUBLE_EQ|FLOAT_EQ|THAT)$|^QCOMPARE|^QTRY_COMPARE)/;
my $ORDERING = qr/_(?:LT|LE|GT|GE)$/;
# Calls whose result is their argument's value, not something the call did with it.
my $TRANSPARENT = qr/^(?:\w*_cast(?:<.*>)?|abs|fabs|llabs|qAbs|duration(?:<.*>)?|count|int|double|qint64|int64_t)$/;

# Comments, string and character literals become blanks; newlines stay for line numbers.
sub blank_out {
    my ($text) = @_;
    my $out = '';
    my $n = length $text;
    my $i = 0;
    while ($i < $n) {
        my $c = substr($text, $i, 1);
        my $two = substr($text, $i, 2);
        my $end;
        if ($two eq '//') {
            $end = index($text, "\n", $i);
            $end = $n if $end < 0;
        } elsif ($two eq '/*') {
            $end = index($text, '*/', $i + 2);
            $end = $end < 0 ? $n : $end + 2;
        } elsif ($c eq '"' && substr($text, 0, $i) =~ /R$/ && substr($text, $i) =~ /^"([^(\s]*)\(/) {
            my $close = index($text, ")$1\"", $i);
            $end = $close < 0 ? $n : $close + length($1) + 2;
        } elsif ($c eq '"' || ($c eq "'" && substr($text, $i - 1, 1) !~ /[0-9a-fA-F]/)) {
            $end = $i + 1;
            while ($end < $n && substr($text, $end, 1) ne $c) {
                $end++ if substr($text, $end, 1) eq '\\';
                $end++;
            }
            $end++;
        } else {
            $out .= $c;
            $i++;
            next;
        }
        (my $blank = substr($text, $i, $end - $i)) =~ s/[^\n]/ /g;
        $out .= $blank;
        $i = $end;
    }
    return $out;
}

# The text from an opening parenthesis to its match, without the outer two.
sub balanced {
    my ($text, $open) = @_;
    my $depth = 0;
    for (my $i = $open; $i < length $text; $i++) {
        my $c = substr($text, $i, 1);
        $depth++ if $c eq '(';
        if ($c eq ')') {
            $depth--;
            return substr($text, $open + 1, $i - $open - 1) if $depth == 0;
        }
    }
    return substr($text, $open + 1);
}

# The arguments of calls emptied, except clock readings and value-preserving casts.
sub outside_calls {
    my ($expr) = @_;
    my $out = '';
    my $i = 0;
    while ($i < length $expr) {
        if (substr($expr, $i) =~ /^((?:[A-Za-z_][\w:]*)(?:<[^()]*>)?)\s*\(/) {
            my $name = $1;
            my $open = $i + length($&) - 1;
            my $inner = balanced($expr, $open);
            (my $base = $name) =~ s/.*:://;
            my $keep = $base =~ $TRANSPARENT;
            $out .= $name . '(' . ($keep ? outside_calls($inner) : '') . ')';
            $i = $open + length($inner) + 2;
        } else {
            $out .= substr($expr, $i, 1);
            $i++;
        }
    }
    return $out;
}

sub top_level_relation {
    my ($expr) = @_;
    my $depth = 0;
    my $flat = '';
    for my $c (split //, $expr) {
        $depth++ if $c eq '(' || $c eq '[' || $c eq '{';
        $depth-- if $c eq ')' || $c eq ']' || $c eq '}';
        $flat .= $depth == 0 ? $c : ' ';
    }
    $flat =~ s/<<|>>|->/  /g;
    return $flat =~ /[<>]|==|!=/;
}

# Findings as [line, text] for one file's contents.
sub check_text {
    my ($text) = @_;
    my $code = blank_out($text);
    my @found;

    # Variables computed from a clock reading, followed through later assignments.
    my (%measured, %instant);
    my @statements = split /;/, $code;
    for (1 .. 4) {
        for my $s (@statements) {
            # The last assignment or brace initialisation in the statement: a block opened before it
            # (a class, a loop) is not a variable.
            my ($name, $value);
            while ($s =~ /\b([A-Za-z_]\w*)\s*(?:=(?!=)|\{)/g) {
                ($name, $value) = ($1, substr($s, $+[0]));
            }
            next unless defined $name;
            my $m = $value =~ $MEASURED || grep { $value =~ /\b\Q$_\E\b/ } keys %measured;
            my $t = $value =~ $INSTANT || grep { $value =~ /\b\Q$_\E\b/ } keys %instant;
            $measured{$name} = 1 if $m;
            $instant{$name} = 1 if $t && !$m;
        }
    }
    my $measured_var = %measured ? '\b(?:' . join('|', map { quotemeta } keys %measured) . ')\b' : '(?!)';
    my $instant_var = %instant ? '\b(?:' . join('|', map { quotemeta } keys %instant) . ')\b' : '(?!)';

    while ($code =~ /$ASSERT/g) {
        my ($macro, $at) = ($1, $-[0]);
        my $open = $+[0] - 1;
        my $args = balanced($code, $open);
        my $line = 1 + (substr($code, 0, $at) =~ tr/\n//);
        my $plain = outside_calls($args);
        my $why;
        if ($args =~ $MEASURED || $args =~ /$measured_var/) {
            $why = 'asserts a measured time';
        } elsif (($macro =~ $COMPARING || top_level_relation($plain)) && ($plain =~ $INSTANT || $plain =~ /$instant_var/)) {
            $why = 'compares a clock reading';
        } elsif (($macro =~ $ORDERING || top_level_relation($plain)) && $plain =~ $DURATION) {
            $why = 'orders a value against a duration';
        }
        if ($why) {
            (my $shown = "$macro($args)") =~ s/\s+/ /g;
            push @found, [$line, "$why: $shown"];
        }
        pos($code) = $open + 1;
    }
    return @found;
}

sub self_test {
    # [snippet, expected number of findings]
    my @cases = (
        ["auto start = std::chrono::steady_clock::now(); f();\n"
             . "EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));", 1],
        ["const auto t0 = Clock::now(); f(); const auto took = Clock::now() - t0; ASSERT_LE(took, limit);", 1],
        ["QElapsedTimer timer; timer.start(); f(); EXPECT_LT(timer.elapsed(), 5000);", 1],
        ["QElapsedTimer t; t.start(); f(); QVERIFY(t.elapsed() < 100);", 1],
        ["QElapsedTimer t; t.start(); f(); const qint64 ms = t.elapsed(); EXPECT_TRUE(ms < 100);", 1],
        ["QDeadlineTimer d(5000); f(); EXPECT_FALSE(d.hasExpired());", 1],
        ["auto a = QDateTime::currentDateTime(); f(); EXPECT_LE(a.msecsTo(QDateTime::currentDateTime()), 10);", 1],
        ["EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s).count(), 5);", 1],
        ["EXPECT_LT(measure(), 100ms);", 1],
        ["EXPECT_TRUE(Clock::now() < deadline);", 1],
        # Bounded waits and other uses of time that decide nothing about speed.
        ["ASSERT_TRUE(child.waitForFinished(30000));", 0],
        ["reader.waitForRows(1, Clock::now() + std::chrono::milliseconds(50));", 0],
        ["const auto deadline = Clock::now() + 5s; EXPECT_TRUE(reader.waitForRows(1, deadline));", 0],
        ["EXPECT_EQ(reader.waitForRows(1, Clock::now() + 5s), RowReader::Ready);", 0],
        ["const QDeadlineTimer guard(60000); while (!done && !guard.hasExpired()) step(); ASSERT_TRUE(done);", 0],
        ["QElapsedTimer t; t.start(); ASSERT_TRUE(ok()) << \"after \" << t.elapsed() << \" ms\";", 0],
        ["EXPECT_EQ(settings.value(\"elapsed() < 5s\"), 3); // EXPECT_LT(t.elapsed(), 5)", 0],
        ["EXPECT_EQ(x.timeout(), 30s);", 0],
        ["EXPECT_EQ(std::vector<int>{1, 2}, v);", 0],
        ["EXPECT_LT(a.size(), 5);", 0],
        ["class Source {\n void hold() { const auto until = Clock::now() + 1s; wait(until); }\n};\n"
             . "EXPECT_EQ(Source(3).rows(), 3);", 0],
    );
    my $failed = 0;
    for my $c (@cases) {
        my @got = check_text($c->[0]);
        next if @got == $c->[1];
        $failed++;
        print STDERR "check-timing self-test: expected $c->[1] finding(s), got " . scalar(@got) . " in: $c->[0]\n";
    }
    print $failed ? '' : "check-timing: self-test passed (" . scalar(@cases) . " cases)\n";
    return $failed == 0;
}

if (@ARGV && $ARGV[0] eq '--self-test') {
    exit(self_test() ? 0 : 1);
}

my @files = @ARGV;
unless (@files) {
    my $root = dirname(dirname(__FILE__));
    chdir $root or die "check-timing: cannot enter $root: $!\n";
    @files = grep { /\.(?:cpp|h)$/ } split /\n/, `git ls-files tests`;
}
die "check-timing: no tracked sources under tests/\n" unless @files;
my $count = 0;
for my $file (@files) {
    open my $fh, '<', $file or die "check-timing: $file: $!\n";
    my $text = do { local $/; <$fh> };
    close $fh;
    for my $f (check_text($text)) {
        print STDERR "$file:$f->[0]: $f->[1]\n";
        $count++;
    }
}
if ($count) {
    print STDERR "check-timing: $count timing assertion(s); a test's verdict must not depend on speed\n";
    exit 1;
}
print "check-timing: " . scalar(@files) . " test files without timing assertions\n";
