// A chain of additions joins its texts as the additions one by one would:
// the same text, operands run in order, and a refusal at the addition that
// meets the first operand of another type, after the operands before it ran
// and before the ones after it do.
let log = [];
let piece = (t) => {
	log :+ t;
	return t;
};
let fails = (what, f) => {
	try {
		#print(what, f());
	} catch {
		: (e) => {
			#print(what, e.type, e.reason, e.stacktrace[0]);
		}
	}
};
let n = 7;
let line = 'unit ' + #to_string(n) + ' at ' + #to_string(n * 2) + ',' + #to_string(n % 3) + ' hp';
#print(line, line == 'unit 7 at 14,1 hp');
#print(piece('a') + piece('b') + piece('c') + piece('d'), log);
log = [];
fails('int in the middle', () => {
	return piece('a') + 'b' + n + piece('c');
});
#print(log);
// Uncaught, to show the position of the addition that refuses.
let uncaught = () => {
	return 'a' + #to_string(n) + 'b' + n + 'c';
};
fails('int first', () => {
	return 1 + 2 + 'x' + 'y';
});
fails('ints', () => {
	return n + 1 + 2 + 3;
});
fails('array', () => {
	return 'x' + 'y' + [1];
});
fails('thrown in a piece', () => {
	return 'x' + 'y' + #to_string(n) + piece(undefined_name) + piece('never');
});
fails('returned from a call', () => {
	let f = () => {
		throw Mine('in f');
	};
	return 'a' + 'b' + f() + 'c';
});
#print(log);

// Long results, and chains that begin or end with a long text made by
// joins, which grow in place as single additions do.
let s = '';
for (let i = 0; i < 2000; i++) {
	s = s + #to_string(i % 10) + ',';
}
let t = '';
for (let j = 0; j < 2000; j++) {
	t = #to_string(j % 10) + ',' + 'x' + t;
}
#print((s)[0::10], (s)[3990::], (t)[0::10], #sizeof(#split(s, ',')), #sizeof(#split(t, ',')));
let wide = 'begin ' + s + ' middle ' + t + ' end';
#print((wide)[0::10], (wide)[4000::4016], (wide)[10010::]);
let many = 'p0' + 'p1' + 'p2' + 'p3' + 'p4' + 'p5' + 'p6' + 'p7' + 'p8' + 'p9' + 'p10' + 'p11' + 'p12' + 'p13' + 'p14' + 'p15' + 'p16' + 'p17' + 'p18' + 'p19' + 'p20' + 'p21' + 'p22' + 'p23' + 'p24' + 'p25' + 'p26' + 'p27' + 'p28' + 'p29' + 'p30' + 'p31' + 'p32' + 'p33' + 'p34' + 'p35' + 'p36' + 'p37' + 'p38' + 'p39';
#print(many, many == 'p0p1p2p3p4p5p6p7p8p9p10p11p12p13p14p15p16p17p18p19p20p21p22p23p24p25p26p27p28p29p30p31p32p33p34p35p36p37p38p39');
uncaught();
