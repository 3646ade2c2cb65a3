// Colours from Int or Float channels, and each refusal.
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

let red = #to_color(255, 0, 0);
#print(red, #classof(red), red.r, red.a);
#print(#to_color(1.0, 0.5, 0.0, 0.25));
#print(#to_color(0, 51, 255, 0));
red.r = 0.5;
red.x = 'free';
#print(red);
fails(() => { #to_color(255, 0.5, 0); });
fails(() => { #to_color(0.5, 0.5, 0.5, 1); });
fails(() => { #to_color(256, 0, 0); });
fails(() => { #to_color(0 - 1, 0, 0); });
fails(() => { #to_color(0, 300, 0); });
fails(() => { #to_color(0, 0, 256); });
fails(() => { #to_color(0, 0, 0, 300); });
fails(() => { #to_color(1.5, 0.0, 0.0); });
fails(() => { #to_color(0.0, 0.0, 0.0 - 0.5); });
fails(() => { #to_color('a', 0, 0); });
fails(() => { #to_color(true, 0, 0); });
fails(() => { #to_color(1, 2); });
fails(() => { #to_color(1, 2, 3, 4, 5); });
