// Type inspection, emptiness and copies, and how each refuses what it cannot take.
let fails = (f) => {
	try {
		f();
		#print('no error');
	} catch {
		: (e) => {
			#print(e.type, e.reason);
		}
	}
};

#print(#typeof(1), #typeof(1.5), #typeof('s'), #typeof(true), #typeof(null));
#print(#typeof([]), #typeof({}), #typeof(() => {}), #typeof(#undefined), #typeof(#print));
fails(() => { #typeof(); });
fails(() => { #typeof(1, 2); });

#print('[' + #classof({}) + ']', #typeof(#classof({})), #typeof(#classof(1)), #typeof(#classof(#undefined)));

#print(#sizeof([]), #sizeof([1, [2, 3], 'x']));
fails(() => { #sizeof('abc'); });
fails(() => { #sizeof({ a: 1 }); });
fails(() => { #sizeof(#undefined); });

#print(#is_defined(null), #is_defined(0), #is_defined(#undefined), #is_defined(undefined));

#print(#is_empty(''), #is_empty([]), #is_empty({}), #is_empty('a'), #is_empty([0]), #is_empty({ a: 1 }));
fails(() => { #is_empty(0); });
fails(() => { #is_empty(#undefined); });

let f = () => { return 'f'; };
let source = [1, [2, 3], f, { k: [4] }];
let copy = #clone(source);
copy[1][0] = 20;
copy[3].k[0] = 40;
#print(source, copy);
#print(copy[2] == f, copy[2]());
let object = { a: [1], b: { c: 2 } };
let object_copy = #clone(object);
object_copy.a[0] = 10;
object_copy.b.c = 20;
#print(object, object_copy);
fails(() => { #clone(1); });
fails(() => { #clone('s'); });

fails(() => { #undefined = 1; });
#print(#typeof(#undefined), #undefined);
