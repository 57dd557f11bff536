#!/usr/bin/perl
# Writes Aozora Bunko-like texts in code page 932 with CR LF line breaks: a
# sentence of kanji and kana with a ruby reading every few words, and an HTML
# page of the same sentences.
#   make_texts.pl big TEXT_FILE HTML_FILE MEGABYTES
#   make_texts.pl folder DIR COUNT SMALLEST_KB LARGEST_KB
#   make_texts.pl open TEXT_FILE HTML_FILE MEGABYTES
#   make_texts.pl line TEXT_FILE MEGABYTES
# "open" writes texts with one mark left open: sentences without readings or
# tags, but for one "《" (TEXT_FILE) or one "<" (HTML_FILE) at the start of the
# second line that nothing closes. "line" writes a text of sentences with
# their readings and no line break at all, one line of MEGABYTES.
use strict;
use warnings;

srand(20261215);

# Two-byte characters of code page 932: kanji (leads 0x89-0x96), hiragana
# (0x82 0x9F-0xF1) and the punctuation "、" "。".
sub kanji { chr(0x89 + int(rand(0x97 - 0x89))) . chr(0x40 + int(rand(0x3F))) }
sub kana  { chr(0x82) . chr(0x9F + int(rand(0x52))) }
my $open  = "\x81\x73";
my $close = "\x81\x74";

# A reading on about one word in twenty, as in Aozora Bunko's texts (one
# every 300 bytes or so); the HTML page marks them up as its ruby elements,
# which makes a tag every twenty bytes or so, as in Aozora Bunko's pages.
sub sentence {
    my ($html, $plain) = @_;
    my $s = '';
    for my $word (1 .. 4 + int(rand(8))) {
        my $base = join '', map { kanji() } 1 .. 1 + int(rand(3));
        my $reading = !$plain && rand() < ($html ? 0.12 : 0.03)
            ? join('', map { kana() } 1 .. 2 + int(rand(4))) : '';
        if ($reading eq '') {
            $s .= $base;
        } elsif ($html) {
            $s .= "<ruby><rb>$base</rb><rp>\x81\x69</rp><rt>$reading</rt><rp>\x81\x6A</rp></ruby>";
        } else {
            $s .= $base . $open . $reading . $close;
        }
        $s .= join '', map { kana() } 1 .. int(rand(5));
    }
    return $s . "\x81\x42";
}

sub text_of {
    my ($bytes, $html, $plain) = @_;
    my $t = $html ? "<html><head><meta charset=\"Shift_JIS\"><title>t</title></head><body>\r\n" : '';
    while (length($t) < $bytes) {
        my $line = join '', map { sentence($html, $plain) } 1 .. 1 + int(rand(4));
        $t .= $html ? "<p class=\"t\">$line<br /></p>\r\n" : "$line\r\n";
    }
    $t .= "</body></html>\r\n" if $html;
    return $t;
}

sub put {
    my ($path, $bytes) = @_;
    open my $fh, '>:raw', $path or die "$path: $!";
    print $fh $bytes;
    close $fh or die "$path: $!";
}

my $what = shift @ARGV;
if ($what eq 'big') {
    my ($text, $html, $megabytes) = @ARGV;
    # One long text made of a few hundred kilobytes repeated keeps this quick.
    my $piece = text_of(400_000, 0);
    my $page  = text_of(400_000, 1);
    my $size  = $megabytes * 1_000_000;
    put($text, $piece x int($size / length $piece));
    put($html, $page x int($size / length $page));
} elsif ($what eq 'folder') {
    my ($dir, $count, $smallest, $largest) = @ARGV;
    mkdir $dir;
    # Sizes spread evenly on a log scale, so that most texts are small as in
    # a real library; each text is cut from a pool so that writing is quick.
    my $pool = text_of($largest * 1000 + 1000, 0);
    for my $i (1 .. $count) {
        my $kb = exp(log($smallest) + rand() * (log($largest) - log($smallest)));
        my $t = substr($pool, 0, int($kb * 1000));
        $t =~ s/[^\n]*\z//;
        put(sprintf('%s/work%05d.txt', $dir, $i), $t);
    }
} elsif ($what eq 'open') {
    my ($text, $html, $megabytes) = @ARGV;
    my $piece = text_of(400_000, 0, 1);
    my $size  = $megabytes * 1_000_000;
    my $plain = $piece x int($size / length $piece);
    for ([$text, $open], [$html, '<']) {
        my ($path, $mark) = @$_;
        (my $t = $plain) =~ s/\n/\n$mark/;
        put($path, $t);
    }
} elsif ($what eq 'line') {
    my ($text, $megabytes) = @ARGV;
    (my $piece = text_of(400_000, 0)) =~ s/\r\n//g;
    put($text, $piece x int($megabytes * 1_000_000 / length $piece));
} else {
    die "usage: $0 big|open TEXT HTML MEGABYTES | line TEXT MEGABYTES"
      . " | folder DIR COUNT SMALLEST_KB LARGEST_KB\n";
}
