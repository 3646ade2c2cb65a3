#print();
#print('', 'a');
#print('a', '', 'b');
#print(1, 2.5, 'x', true, null, [1, 2], { k: 'v' });
#print(#undefined);
