// Case mapping, trimming, splitting and padding of byte texts.
let show = (parts) => {
	let text = '';
	for (p of parts) {
		text = text + '<' + p + '>';
	}
	return '(' + text + ')';
};

let name = 'Torvin 2-x';
#print(#uppercase(name), #lowercase(name), name);
#print('|' + #uppercase('') + '|' + #lowercase('ÄÖ ä') + '|' + #uppercase('éa') + '|');

#print('<' + #trim('  a b \n') + '>', '<' + #trim('   ') + '>', '<' + #trim('\tx\ty\t') + '>');

#print(show(#split('a,,b', ',')), show(#split('a,b,', ',')), show(#split(',a', ',')));
#print(show(#split('', 'x')), show(#split('abc', 'x')), show(#split('x', 'x')));
#print(show(#split(' a , b ', ',')), show(#split(' a ; b ', ';')));
#print(show(#split('one\ntwo\n\nthree', '\n')));

#print(#pad('7', 'left', 3, '0'), '<' + #pad('7', 'right', 3, ' ') + '>', #pad('1234', 'left', 3, '0'));
#print(#pad('7', 'left', 1, '0'), #pad('7', 'left', 0, '0'), #pad('7', 'right', 0 - 5, '0'));
#print(#pad('', 'left', 4, '-'), #pad('ab', 'right', 5, '.') + '|');

let columns = ['id', 'name'];
let line = '';
for (c of columns) {
	line = line + #pad(#uppercase(c), 'right', 6, '_');
}
#print(line);
